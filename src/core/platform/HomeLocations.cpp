/*
 * Translates home-relative macOS folder paths into their Linux counterparts through one fixed
 * table. linuxForm() looks up a single path, and the two forms() overloads build on it to list a
 * path together with its counterpart, if there is one.
 */
#include "core/platform/HomeLocations.hpp"

namespace qv::HomeLocations {

namespace {

struct Row {
    const char* macOS;
    const char* linux;
};

// Each tool's documented default folder on Linux. CocoaPods keeps its
// "Library/Caches/CocoaPods" path on every system, so it needs no row.
constexpr Row rows[] = {
    {"Library/Caches/pip", ".cache/pip"},
    {"Library/Caches/Homebrew", ".cache/Homebrew"},
    {"Library/Caches/go-build", ".cache/go-build"},
    {"Library/Caches/ms-playwright", ".cache/ms-playwright"},
    {"Library/Caches/JetBrains", ".cache/JetBrains"},
    {"Library/pnpm", ".local/share/pnpm"},
    {"Library/Android/sdk", "Android/Sdk"},
    {"Library/Containers/com.docker.docker/Data", ".docker/desktop"},
    {"Library/Application Support/Cursor", ".config/Cursor"},
    {"Library/Application Support/Code", ".config/Code"},
};

} // namespace

std::optional<QString> linuxForm(const QString& relative)
{
    for (const Row& row : rows) {
        const QString prefix = QString::fromLatin1(row.macOS);
        if (relative == prefix) {
            return QString::fromLatin1(row.linux);
        }
        // The added slash makes the match end at a folder boundary: Library/Caches/pip/http
        // becomes .cache/pip/http, while Library/Caches/pipx does not match.
        if (relative.startsWith(prefix + QLatin1Char('/'))) {
            return QString::fromLatin1(row.linux) + relative.mid(prefix.size());
        }
    }
    return std::nullopt;
}

QStringList forms(const QString& relative)
{
    // The path as given comes first and stays even when no row matches, so the list is not empty.
    QStringList out{relative};
    if (const auto other = linuxForm(relative)) {
        out << *other;
    }
    return out;
}

QStringList forms(const QStringList& relatives)
{
    QStringList out;
    for (const QString& relative : relatives) {
        // Input order is kept and duplicates are not removed.
        out << forms(relative);
    }
    return out;
}

} // namespace qv::HomeLocations
