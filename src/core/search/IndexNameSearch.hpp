#pragma once
// Name search over the newest finished scan index: used when no locate
// database is installed. It finds only what that scan measured, so hits carry
// the scan's allocated size.
//
//   IndexNameSearch engine(IndexNameSearch::newestIndexIn(indexFolder));
//   auto hits = engine.search({"report", SearchScope::home, home, 300}, stopToken);
//
// The index file is opened read-only for the length of one call and scanned
// once (entries table: path, name, directory, package, logical, allocated,
// modified), and so is its list of the other names of hard-linked files,
// which are found like any name, each at its own path with its file's sizes;
// matching rows are ranked by logical size in SQLite, which keeps only the
// top maxResults of each while it sorts, so memory stays bounded however big
// the scan. A stop request interrupts the query within a few thousand rows.
// Safe to call from several worker threads at once: each call has its own
// connection.

#include "core/search/NameSearch.hpp"

#include <QString>

#include <functional>
#include <optional>

namespace qv {

class IndexNameSearch : public NameSearch {
public:
    // Gives the index file to search, or none when no scan has been indexed.
    // Called on the worker thread at the start of every search.
    using IndexLocator = std::function<std::optional<QString>()>;

    explicit IndexNameSearch(IndexLocator locator);

    std::vector<SearchHit> search(const NameSearchRequest& request, std::stop_token stop) override;

    // A locator that picks the most recently modified finished index
    // ("*.sqlite" whose metadata row says complete) in folder; it looks at the
    // 32 newest files at most.
    static IndexLocator newestIndexIn(const QString& folder);
    // The newest finished index in folder, or none.
    static std::optional<QString> findNewestIndex(const QString& folder);

    // "No scan to search yet. Scan a folder first, then search its names here."
    static QString noIndexMessage();
    // The search statement (it calls qv_search_match(path, name)).
    static QString statement();
    // The statement that finds the names of hard-linked files the scan did
    // not measure (qv_search_match(path, NULL): the name is the path's last
    // part), each with its file's measured sizes.
    static QString otherNamesStatement();
    // "The latest scan record could not be read. Scan again to search its names."
    static QString unreadableIndexMessage();

private:
    IndexLocator locator_;
};

} // namespace qv
