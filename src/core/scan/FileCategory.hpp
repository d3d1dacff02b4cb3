#pragma once
// The eight file categories, decided by a node's package flag and the
// lower-cased extension of its last path component. The raw value doubles as
// the display label.

#include "core/scan/DiskNode.hpp"

#include <QString>

#include <array>
#include <optional>

namespace qv {

enum class FileCategory { video, audio, image, document, developer, archive, app, other };

// An sRGB colour as 8-bit channels, opacity 1 (core has no QColor).
struct CategoryColor {
    int red = 0;
    int green = 0;
    int blue = 0;
    double redF() const { return red / 255.0; }
    double greenF() const { return green / 255.0; }
    double blueF() const { return blue / 255.0; }
    bool operator==(const CategoryColor&) const = default;
};

namespace FileCategories {
// Every case, in display order.
inline constexpr std::array<FileCategory, 8> all{FileCategory::video,     FileCategory::audio,
                                                 FileCategory::image,     FileCategory::document,
                                                 FileCategory::developer, FileCategory::archive,
                                                 FileCategory::app,       FileCategory::other};
// "Video", "Audio", "Image", "Document", "Developer", "Archive", "Apps", "Other".
QString rawValue(FileCategory category);
// Exact match; any other string gives none.
std::optional<FileCategory> fromRawValue(const QString& raw);
CategoryColor color(FileCategory category);

// The category of a node: app for a package or the extension "app", else the
// extension table's entry, else other (also for no extension).
FileCategory of(const DiskNode& node);
// The same decision for a path and package flag.
FileCategory of(const QString& path, bool isPackage);
// The part of the last path component after its last dot; empty without one.
QString pathExtension(const QString& path);
} // namespace FileCategories

} // namespace qv
