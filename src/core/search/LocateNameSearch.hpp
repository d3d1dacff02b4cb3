#pragma once
// Name search through the system's locate database (plocate, else locate).
//
//   auto tool = LocateNameSearch::findExecutable();        // "/usr/bin/plocate", …
//   if (tool) { LocateNameSearch engine(*tool); auto hits = engine.search(request, token); }
//
// The tool runs by absolute path with an argument list, never through a
// shell; the query goes in as one argument after "--", so text that starts
// with "-" is never read as an option. The tool gets a POSIX extended regular
// expression that matches the last path component (in the scope's folder),
// with every letter widened to its accented and upper-case forms; each path
// it prints is then checked again with NameMatcher, read with lstat (never
// following a link) and dropped when it no longer exists. The best
// maxResults by size are returned.
//
// Bounds: at most maxCandidates paths and maxOutputBytes of output are read
// (the ranking is then over those paths only); the tool is killed after
// timeoutMs or when a stop is requested. Exit status 1 with nothing on
// standard error is the tool's "no match"; anything else unexpected is a
// NameSearchError carrying the tool's first error line.

#include "core/search/NameSearch.hpp"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

class LocateNameSearch : public NameSearch {
public:
    struct Limits {
        int maxCandidates = 20000;
        qint64 maxOutputBytes = 32 * 1024 * 1024;
        int timeoutMs = 30000;
    };

    // executable: absolute path of plocate or locate (a relative one fails every search).
    explicit LocateNameSearch(QString executable);
    LocateNameSearch(QString executable, Limits limits);

    std::vector<SearchHit> search(const NameSearchRequest& request, std::stop_token stop) override;

    const QString& executable() const { return executable_; }

    // The places looked at, in order of preference.
    static QStringList defaultCandidates();
    // The first candidate that is an executable regular file, or none.
    static std::optional<QString> findExecutable(const QStringList& candidates = defaultCandidates());

    // The tool's arguments for a request.
    static QStringList arguments(const NameSearchRequest& request, int limit);
    // The regular expression for a trimmed query within the given folders
    // (none: anywhere).
    static QString regularExpression(const QString& text, const QStringList& roots);

    // A hit for a path read from disk now (lstat, no link followed), or none
    // when the path cannot be read.
    static std::optional<SearchHit> hitForPath(const QByteArray& nativePath);

private:
    QString executable_;
    Limits limits_;
};

} // namespace qv
