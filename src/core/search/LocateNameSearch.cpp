/*
 * Runs the locate tool on a query and turns the NUL-separated paths it prints into hits. The
 * regular expression handed to the tool is only a first filter: search() checks each path's name
 * with NameMatcher and its folder with pathIsWithin before it asks the disk about it. Both filters
 * start from NameMatcher::fold, so a change there also changes the expression. Output arrives in
 * chunks of any length, so search() keeps the unfinished tail in a buffer until the rest of the
 * path comes.
 */
#include "core/search/LocateNameSearch.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/CommandRunner.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/search/NameMatcher.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// Ample for errorLine(), which keeps one line of at most 300 characters.
constexpr qint64 kErrorTextLimit = 4096;

// Every precomposed Latin letter whose folded form is one base letter,
// grouped by that letter ("e" → "eEéÉèÈ…").
const QHash<char32_t, QString>& letterVariants()
{
    // Built once on first use and only read afterwards; C++ makes the initialisation of a
    // function's static variable safe between threads.
    static const QHash<char32_t, QString> table = [] {
        QHash<char32_t, QString> variants;
        auto add = [&](char32_t cp) {
            const std::u32string folded = NameMatcher::fold(QString::fromUcs4(&cp, 1));
            // A letter that folds to itself, such as "æ", is skipped because regularExpression()
            // adds the folded letter on its own. One that folds to several characters has no
            // single letter to be listed under.
            if (folded.size() == 1 && folded[0] != cp) {
                variants[folded[0]] += QString::fromUcs4(&cp, 1);
            }
        };
        // Only the capitals: "a" to "z" fold to themselves, so add() would drop them.
        for (char32_t cp = 0x41; cp <= 0x5A; ++cp) {
            add(cp);
        }
        for (char32_t cp = 0xC0; cp <= 0x24F; ++cp) {
            add(cp);
        }
        for (char32_t cp = 0x1E00; cp <= 0x1EFF; ++cp) {
            add(cp);
        }
        return variants;
    }();
    return table;
}

// Puts a backslash before each character with a meaning in the expression, so "a.b" becomes "a\.b"
// and the dot matches only a dot. The special characters are all ASCII, so the halves of a
// surrogate pair pass through unchanged.
QString escapeForRegex(const QString& text)
{
    static const QString special = QStringLiteral("\\.[]()*+?{}|^$");
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (special.contains(c)) {
            out += QLatin1Char('\\');
        }
        out += c;
    }
    return out;
}

// Gives the first line of text, or an empty string when there is none. Trimming the whole text
// first keeps leading blank lines from hiding the message; search() relies on the empty result to
// tell "nothing found" from a failure.
QString errorLine(const QByteArray& stderrBytes)
{
    const QString text = QString::fromUtf8(stderrBytes).trimmed();
    const QString first = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    return first.left(300);
}

} // namespace

LocateNameSearch::LocateNameSearch(QString executable) : LocateNameSearch(std::move(executable), Limits{}) {}

LocateNameSearch::LocateNameSearch(QString executable, Limits limits)
    : executable_(std::move(executable)), limits_(limits)
{
}

QStringList LocateNameSearch::defaultCandidates()
{
    return {QStringLiteral("/usr/bin/plocate"), QStringLiteral("/usr/local/bin/plocate"),
            QStringLiteral("/usr/bin/locate"), QStringLiteral("/usr/local/bin/locate")};
}

std::optional<QString> LocateNameSearch::findExecutable(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        // QFileInfo would resolve a relative path against the working directory, and search()
        // refuses such a path anyway.
        if (!QDir::isAbsolutePath(candidate)) {
            continue;
        }
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            return candidate;
        }
    }
    return std::nullopt;
}

QString LocateNameSearch::regularExpression(const QString& text, const QStringList& roots)
{
    // Combining accents that a decomposed name puts after a letter. Listed one
    // by one: the C library refuses a range of them in a bracket expression.
    static const QString marks = [] {
        QString list = QStringLiteral("[");
        for (char16_t c = 0x300; c <= 0x36F; ++c) {
            list += QChar(c);
        }
        return list + QStringLiteral("]*");
    }();
    const auto& variants = letterVariants();
    QString name;
    // The wildcards are handled before anything is escaped, so all other special characters in the
    // query are taken as plain text.
    for (char32_t c : NameMatcher::fold(text)) {
        if (c == U'*') {
            // Excluding the slash keeps a wildcard within one path component.
            name += QStringLiteral("[^/]*");
            continue;
        }
        if (c == U'?') {
            // A decomposed "é" is two characters, "e" and U+0301, so one "?" must also take the
            // marks that follow.
            name += QStringLiteral("[^/]") + marks;
            continue;
        }
        const QString literal = QString::fromUcs4(&c, 1);
        const auto found = variants.constFind(c);
        if (found != variants.constEnd()) {
            // The class holds letters only, so nothing inside the brackets needs escaping.
            name += QLatin1Char('[') + literal + found.value() + QLatin1Char(']') + marks;
        } else {
            name += escapeForRegex(literal);
        }
    }
    // The text may stand anywhere in the last component: no slash is allowed between the leading
    // one and the end of the path.
    const QString last = QStringLiteral("/[^/]*") + name + QStringLiteral("[^/]*$");
    if (roots.isEmpty()) {
        return last;
    }
    QStringList escaped;
    for (const QString& root : roots) {
        // The root folder becomes an empty prefix, because the slash before the next component is
        // already in the rest of the expression. Kept as "/", it would ask for two slashes and
        // miss "/etc".
        escaped << escapeForRegex(root == QLatin1String("/") ? QString() : root);
    }
    // With the root "/home/u", the path "/home/u/docs/report" matches with "/docs" as the optional
    // middle part. "/home/u2/report" does not, since a slash must follow the root.
    return QStringLiteral("^(") + escaped.join(QLatin1Char('|')) + QStringLiteral(")(/.*)?") + last;
}

QStringList LocateNameSearch::arguments(const NameSearchRequest& request, int limit)
{
    // Paths are separated by NUL because a file name may itself contain a line break.
    return {QStringLiteral("--null"),  QStringLiteral("--ignore-case"), QStringLiteral("--limit"),
            QString::number(limit),    QStringLiteral("--regex"),       QStringLiteral("--"),
            regularExpression(request.text, scopeRoots(request))};
}

std::optional<SearchHit> LocateNameSearch::hitForPath(const QByteArray& nativePath)
{
    struct stat st {};
    // The raw bytes go to lstat, so a name that is not valid UTF-8 still reaches the right file;
    // decoding serves only the hit's text.
    if (nativePath.isEmpty() || ::lstat(nativePath.constData(), &st) != 0) {
        return std::nullopt;
    }
    SearchHit hit;
    hit.path = FileNameCodec::decode(nativePath);
    hit.name = QFileInfo(hit.path).fileName();
    // The path "/" has no last component, so the whole path serves as the name.
    if (hit.name.isEmpty()) {
        hit.name = hit.path;
    }
    hit.isDirectory = S_ISDIR(st.st_mode);
    // A directory's st_size says nothing about the size of its contents, so the hit keeps its
    // default size.
    if (!hit.isDirectory) {
        hit.size = std::max<std::int64_t>(0, st.st_size);
    }
    hit.modified = fromUnixTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return hit;
}

std::vector<SearchHit> LocateNameSearch::search(const NameSearchRequest& request, std::stop_token stop)
{
    checkCancellation(stop);
    if (!QDir::isAbsolutePath(executable_)) {
        throw NameSearchError(QStringLiteral("The file-name search tool could not be started."));
    }
    // Returning here also keeps a negative number from reaching the size_t casts at the end.
    if (request.maxResults <= 0) {
        return {};
    }

    CommandRunner::Options options;
    options.timeout = limits_.timeoutMs / 1000.0;
    // The letter classes are UTF-8; make the tool read them that way.
    options.environmentOverrides = {{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}};
    options.errorLimit = kErrorTextLimit;

    const NameMatcher matcher(request.text);
    const QStringList roots = scopeRoots(request);
    std::vector<SearchHit> hits;
    QByteArray pending;
    qint64 outputBytes = 0;
    int candidates = 0;
    bool truncated = false;

    // Takes the complete paths out of pending and leaves an unfinished one for the next chunk:
    // "/a/x", NUL, "/b" followed by "/y", NUL gives "/a/x" and then "/b/y". With final set,
    // leftover bytes count as a last path without its NUL.
    auto consume = [&](bool final) {
        qsizetype start = 0;
        while (!truncated) {
            qsizetype end = pending.indexOf('\0', start);
            if (end < 0) {
                if (!final || start >= pending.size()) {
                    break;
                }
                end = pending.size();
            }
            const QByteArray path = pending.mid(start, end - start);
            start = end + 1;
            if (path.isEmpty()) {
                continue;
            }
            // Counted before the checks below, so rejected paths use up the limit too. The path
            // that reaches the limit is still examined; the loop ends at its next test.
            if (++candidates >= limits_.maxCandidates) {
                truncated = true;
            }
            const QString decoded = FileNameCodec::decode(path);
            const QString name = QFileInfo(decoded).fileName();
            if (!matcher.matches(name)) {
                continue;
            }
            if (!roots.isEmpty()
                && std::none_of(roots.cbegin(), roots.cend(),
                                [&](const QString& root) { return pathIsWithin(decoded, root); })) {
                continue;
            }
            // Comes last because it reads the disk, which the cheaper checks spare for paths that
            // do not match.
            if (auto hit = hitForPath(path)) {
                hits.push_back(std::move(*hit));
            }
        }
        // After a last path without a NUL, start is one past the end of the buffer, hence the min.
        pending.remove(0, std::min(start, pending.size()));
    };

    CommandRunner::Exit exit;
    try {
        exit = CommandRunner::run(executable_, arguments(request, limits_.maxCandidates), options,
                                  [&](QByteArrayView chunk) {
                                      outputBytes += chunk.size();
                                      pending.append(chunk);
                                      consume(false);
                                      // Tested after consume(), so the complete paths in the chunk
                                      // that crosses the limit still count.
                                      if (outputBytes > limits_.maxOutputBytes) {
                                          truncated = true;
                                      }
                                      return !truncated;
                                  },
                                  stop);
    } catch (const CommandRunner::LaunchError& e) {
        throw NameSearchError(QStringLiteral("The file-name search tool could not be started: %1")
                                  .arg(QString::fromLocal8Bit(std::strerror(e.error()))));
    } catch (const CommandRunner::DiscoveryError& e) {
        if (e.kind() == CommandRunner::DiscoveryError::Kind::timedOut) {
            throw NameSearchError(QStringLiteral("The file-name search took too long and was stopped."));
        }
        throw NameSearchError(QStringLiteral("The file-name search tool failed."));
    }

    // After an early stop the buffer may end in half a path, and the exit status of a tool that
    // was cut off says nothing about the search, so neither is looked at.
    if (!exit.stoppedEarly) {
        consume(true);
        const QString line = errorLine(exit.errors);
        // 1 without a message is the tool's "nothing found".
        if (exit.signalled || (exit.code != 0 && !(exit.code == 1 && line.isEmpty()))) {
            if (line.isEmpty()) {
                throw NameSearchError(QStringLiteral("The file-name search tool failed."));
            }
            throw NameSearchError(QStringLiteral("The file-name search tool failed: %1").arg(line));
        }
    }
    checkCancellation(stop);

    // Sorting must come before the cut, or the list would keep the first paths printed instead of
    // the best ones.
    sortBySize(hits);
    if (hits.size() > size_t(request.maxResults)) {
        hits.resize(size_t(request.maxResults));
    }
    return hits;
}

} // namespace qv
