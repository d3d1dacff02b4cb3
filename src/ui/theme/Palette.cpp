/*
 * Gives a folder or item name a stable colour from eight fixed hues. Well-known names map to a set
 * hue; other names are hashed together with their depth, so the same name and depth give the same
 * colour in each run.
 */
#include "ui/theme/Palette.hpp"

#include <cstdint>

namespace qv::Palette {

const std::array<QColor, 8>& folderHues()
{
    // The order matters: namedHueIndex and hueIndex return positions in this array.
    static const std::array<QColor, 8> hues{
        QColor::fromRgb(0x8CB8DB), QColor::fromRgb(0xEDC79E), QColor::fromRgb(0xB8D1A3), QColor::fromRgb(0xC7B2E0),
        QColor::fromRgb(0xF2DB9E), QColor::fromRgb(0xEDADB2), QColor::fromRgb(0x8EC8C2), QColor::fromRgb(0x9AA6D8),
    };
    return hues;
}

std::optional<int> namedHueIndex(const QString& name)
{
    // Matches the whole name, ignoring case: "Photos" gives 0, "My Photos" gives nothing.
    const QString lower = name.toLower();
    if (lower == u"pictures" || lower == u"photos") return 0;
    if (lower == u"downloads") return 1;
    if (lower == u"documents") return 2;
    if (lower == u"library") return 3;
    if (lower == u"music") return 4;
    if (lower == u"desktop") return 5;
    if (lower == u"movies" || lower == u"my-video" || lower == u"developer" || lower == u"dev") return 6;
    if (lower == u"applications") return 7;
    return std::nullopt;
}

std::optional<QColor> namedColor(const QString& name)
{
    if (const auto index = namedHueIndex(name)) {
        return folderHues()[static_cast<size_t>(*index)];
    }
    return std::nullopt;
}

int hueIndex(const QString& name, int depth)
{
    // A known name wins over the hash, so its depth is ignored.
    if (const auto index = namedHueIndex(name)) {
        return *index;
    }
    // Unsigned arithmetic wraps like the signed sum is meant to, without
    // undefined behaviour.
    std::uint64_t h = 5381;
    const QByteArray bytes = name.toUtf8();
    for (const char c : bytes) {
        // The cast keeps bytes above 127 positive whether or not char is signed.
        h = h * 33u + static_cast<std::uint8_t>(c);
    }
    h += static_cast<std::uint64_t>(static_cast<std::int64_t>(depth));
    const bool negative = static_cast<std::int64_t>(h) < 0;
    // Magnitude of the signed value; the smallest value's magnitude is 2^63.
    const std::uint64_t magnitude = negative ? (~h + 1u) : h;
    // The 8 must match the number of hues. For "a" at depth 0, 5381 × 33 + 97 = 177670, which
    // gives 6; depth 2 gives 0.
    return static_cast<int>(magnitude % 8u);
}

QColor color(const QString& name, int depth) { return folderHues()[static_cast<size_t>(hueIndex(name, depth))]; }

QColor itemColor(const QString& name) { return color(name, 0); }

} // namespace qv::Palette
