#pragma once
// One result of a name search, and the two places a search looks.
//
// A hit is a plain value built on a worker thread and handed to the GUI
// thread whole. Its identity is its path (`path`); equality compares every
// field.

#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

struct SearchHit {
    QString path;                          // absolute path
    QString name;                         // last path component of path
    std::int64_t size = 0;                // logical size the engine reported; 0 when unknown (folders from locate)
    std::optional<QDateTime> modified;    // content change date, UTC
    bool isDirectory = false;
    // Bytes on disk as the scan measured them; absent when the hit did not
    // come from a scan (staging then measures the item afresh). Staging uses
    // this or the fresh reading, never `size`.
    std::optional<std::int64_t> allocatedSize;

    const QString& id() const { return path; }
    bool operator==(const SearchHit& other) const;
    bool operator!=(const SearchHit& other) const { return !(*this == other); }
};

size_t qHash(const SearchHit& hit, size_t seed = 0);

// Where to search. Raw values are the labels the scope picker shows.
enum class SearchScope { home, everywhere };

namespace SearchScopes {
// In picker order: home, everywhere.
const std::vector<SearchScope>& all();
// "Home", "This Computer".
QString rawValue(SearchScope scope);
// The scope whose raw value is exactly text, else none.
std::optional<SearchScope> fromRawValue(const QString& text);
} // namespace SearchScopes

// Orders hits by size, largest first; equal sizes by path so the order is stable
// across runs.
void sortBySize(std::vector<SearchHit>& hits);

} // namespace qv

Q_DECLARE_METATYPE(qv::SearchHit)
