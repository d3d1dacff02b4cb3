#pragma once
// The engine behind the name search: something that, given a name fragment
// and a place, returns the matching files and folders ranked by size.
//
// Contract for engines:
//   - search() blocks; the model calls it on a worker thread, never on the GUI
//     thread, and may call it again on another thread while an older call for
//     a superseded query is still winding down (engines keep no per-call state
//     in members, or guard it).
//   - It returns at most request.maxResults hits, largest `size` first, each
//     one whose name matches NameMatcher(request.text) and whose path lies in
//     the request's scope.
//   - It gives up with CancellationError soon after `stop` is requested.
//   - It throws NameSearchError with a sentence for the user when it cannot
//     search at all (tool missing or failing, nothing indexed yet). An empty
//     list means the search ran and found nothing.

#include "core/search/SearchHit.hpp"

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <stop_token>
#include <vector>

namespace qv {

struct NameSearchRequest {
    QString text;          // trimmed query, at least two characters; "*" and "?" are wildcards
    SearchScope scope = SearchScope::home;
    QString homePath;      // the user's home folder, absolute
    int maxResults = 300;
};

class NameSearchError : public std::runtime_error {
public:
    explicit NameSearchError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString& message() const { return message_; }

private:
    QString message_;
};

class NameSearch {
public:
    virtual ~NameSearch() = default;
    virtual std::vector<SearchHit> search(const NameSearchRequest& request, std::stop_token stop) = 0;
};

// True when path is root itself or lies below it. Both are absolute; root may
// end in "/" only when it is "/".
bool pathIsWithin(const QString& path, const QString& root);

// The folders a scope covers: the home folder as given and, when it differs,
// its resolved form (index files store resolved paths). Empty for everywhere.
QStringList scopeRoots(const NameSearchRequest& request);

} // namespace qv
