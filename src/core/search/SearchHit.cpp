/*
 * Gives hits value equality, a matching hash and a ranking, and maps scopes to labels and back.
 * Equality and hash read the same fields, so a field added to the hash must also enter the
 * comparison. fromRawValue walks all(), so a scope left out of that list cannot be read back from
 * its label.
 */
#include "core/search/SearchHit.hpp"

#include <algorithm>

namespace qv {

bool SearchHit::operator==(const SearchHit& other) const
{
    return path == other.path && name == other.name && size == other.size && modified == other.modified
        && isDirectory == other.isDirectory && allocatedSize == other.allocatedSize;
}

size_t qHash(const SearchHit& hit, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, hit.path);
    seed = combine(seed, hit.name);
    seed = combine(seed, qint64(hit.size));
    seed = combine(seed, uchar(hit.modified ? 1 : 0));
    if (hit.modified) {
        seed = combine(seed, hit.modified->toMSecsSinceEpoch());
    }
    seed = combine(seed, uchar(hit.isDirectory ? 1 : 0));
    // The flag goes in before the value, so an absent size and a measured size of 0 feed the hash
    // differently.
    seed = combine(seed, uchar(hit.allocatedSize ? 1 : 0));
    if (hit.allocatedSize) {
        seed = combine(seed, qint64(*hit.allocatedSize));
    }
    return seed;
}

namespace SearchScopes {

const std::vector<SearchScope>& all()
{
    static const std::vector<SearchScope> scopes{SearchScope::home, SearchScope::everywhere};
    return scopes;
}

QString rawValue(SearchScope scope)
{
    switch (scope) {
    case SearchScope::home:
        return QStringLiteral("Home");
    case SearchScope::everywhere:
        return QStringLiteral("This Computer");
    }
    return {};
}

std::optional<SearchScope> fromRawValue(const QString& text)
{
    for (SearchScope scope : all()) {
        if (rawValue(scope) == text) {
            return scope;
        }
    }
    return std::nullopt;
}

} // namespace SearchScopes

void sortBySize(std::vector<SearchHit>& hits)
{
    // Sizes 5, 9, 5 at /b, /c, /a come out as /c, /a, /b.
    std::stable_sort(hits.begin(), hits.end(), [](const SearchHit& a, const SearchHit& b) {
        if (a.size != b.size) {
            return a.size > b.size;
        }
        return a.path < b.path;
    });
}

} // namespace qv
