#include "core/search/IndexNameSearch.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/FileError.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/search/NameMatcher.hpp"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace qv {

namespace {

constexpr int kMaxIndexCandidates = 32;
constexpr int kProgressSteps = 4000;

struct MatchContext {
    NameMatcher matcher;
    QStringList roots;
};

// qv_search_match(path, name): 1 when the name matches and the path lies in
// scope. A NULL name stands for the path's last part (other_names keeps no
// name column).
void searchMatch(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const auto* match = static_cast<const MatchContext*>(sqlite3_user_data(context));
    const bool nameFromPath = argc == 2 && sqlite3_value_type(argv[1]) == SQLITE_NULL;
    if (argc != 2 || sqlite3_value_type(argv[0]) != SQLITE_TEXT
        || (!nameFromPath && sqlite3_value_type(argv[1]) != SQLITE_TEXT)) {
        sqlite3_result_int(context, 0);
        return;
    }
    const char* name = nullptr;
    int nameBytes = 0;
    if (nameFromPath) {
        const std::string_view path(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                    size_t(sqlite3_value_bytes(argv[0])));
        const size_t slash = path.rfind('/');
        const std::string_view tail = slash == std::string_view::npos ? path : path.substr(slash + 1);
        name = tail.data();
        nameBytes = int(tail.size());
    } else {
        name = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        nameBytes = sqlite3_value_bytes(argv[1]);
    }
    if (!match->matcher.matchesUtf8(name, nameBytes)) {
        sqlite3_result_int(context, 0);
        return;
    }
    if (!match->roots.isEmpty()) {
        const auto* path = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const QString p = FileNameCodec::decode(std::string_view(path, size_t(sqlite3_value_bytes(argv[0]))));
        const bool inside = std::any_of(match->roots.cbegin(), match->roots.cend(),
                                        [&](const QString& root) { return pathIsWithin(p, root); });
        if (!inside) {
            sqlite3_result_int(context, 0);
            return;
        }
    }
    sqlite3_result_int(context, 1);
}

int progressCheck(void* token)
{
    return static_cast<const std::stop_token*>(token)->stop_requested() ? 1 : 0;
}

bool hasColumn(SQLiteDatabase& db, const QString& table, const QString& column)
{
    const auto names = db.query<QString>(QStringLiteral("PRAGMA table_info(%1)").arg(table), {},
                                         [](SQLiteStatement& s) { return s.text(1).value_or(QString()); });
    return std::find(names.begin(), names.end(), column) != names.end();
}

bool isCompleteIndex(const QString& path)
{
    try {
        // Registered and locked so the clean-up leaves the file alone meanwhile.
        ScanIndexLease lease(path);
        lease.attach();
        SQLiteDatabase db(path, true, true);
        if (!hasColumn(db, QStringLiteral("metadata"), QStringLiteral("complete"))) {
            return false;
        }
        const auto complete = db.query<std::int64_t>(QStringLiteral("SELECT complete FROM metadata LIMIT 1"), {},
                                                     [](SQLiteStatement& s) { return s.int64(0); });
        return !complete.empty() && complete.front() == 1;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

IndexNameSearch::IndexNameSearch(IndexLocator locator) : locator_(std::move(locator)) {}

QString IndexNameSearch::statement()
{
    // One pass over the table: a name match needs every row; only the few
    // best matches are kept in a bounded sort.
    return QStringLiteral("SELECT path, name, directory, package, logical, allocated, modified FROM entries "
                          "WHERE qv_search_match(path, name) ORDER BY logical DESC, path LIMIT ?");
}

QString IndexNameSearch::otherNamesStatement()
{
    // The other names of hard-linked files, each with what the scan measured
    // of its file under the name it kept: one pass over other_names, one
    // lookup of the measured row per match.
    return QStringLiteral("SELECT n.path, e.directory, e.package, e.logical, e.allocated, e.modified "
                          "FROM other_names n JOIN entries e ON e.path = n.measured "
                          "WHERE qv_search_match(n.path, NULL) ORDER BY e.logical DESC, n.path LIMIT ?");
}

QString IndexNameSearch::noIndexMessage()
{
    return QStringLiteral("No scan to search yet. Scan a folder first, then search its names here.");
}

QString IndexNameSearch::unreadableIndexMessage()
{
    return QStringLiteral("The latest scan record could not be read. Scan again to search its names.");
}

std::vector<SearchHit> IndexNameSearch::search(const NameSearchRequest& request, std::stop_token stop)
{
    checkCancellation(stop);
    const std::optional<QString> indexPath = locator_ ? locator_() : std::nullopt;
    if (!indexPath || indexPath->isEmpty() || !QFileInfo(*indexPath).isFile()) {
        throw NameSearchError(noIndexMessage());
    }
    if (request.maxResults <= 0) {
        return {};
    }

    MatchContext match{NameMatcher(request.text), scopeRoots(request)};
    std::vector<SearchHit> hits;
    try {
        // The lease outlives the connection (declared first): the clean-up
        // deletes no index a reader holds.
        ScanIndexLease lease(*indexPath);
        lease.attach();
        SQLiteDatabase db(*indexPath, true, true);
        const int rc = sqlite3_create_function_v2(db.handle(), "qv_search_match", 2,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC, &match, &searchMatch,
                                                  nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            throw NameSearchError(unreadableIndexMessage());
        }
        sqlite3_progress_handler(db.handle(), kProgressSteps, &progressCheck, &stop);

        // Columns from path on: path, [name,] directory, package, logical, allocated, modified.
        const auto read = [&](SQLiteStatement& st, bool withName) {
            const int c = withName ? 1 : 0;
            SearchHit hit;
            hit.path = st.text(0).value_or(QString());
            if (hit.path.isEmpty()) {
                return;
            }
            hit.name = withName ? st.text(1).value_or(QString()) : QString();
            if (hit.name.isEmpty()) {
                hit.name = hit.path.section(QLatin1Char('/'), -1);
            }
            // A package is a file to the user; only plain folders count as folders.
            hit.isDirectory = st.int64(c + 1) != 0 && st.int64(c + 2) == 0;
            hit.size = std::max<std::int64_t>(0, st.int64(c + 3));
            hit.allocatedSize = std::max<std::int64_t>(0, st.int64(c + 4));
            if (!st.isNull(c + 5)) {
                hit.modified = fromReferenceSeconds(st.doubleValue(c + 5));
            }
            hits.push_back(std::move(hit));
        };
        SQLiteStatement st = db.prepare(statement());
        st.bind({SQLiteValue(request.maxResults)});
        while (st.step()) {
            read(st, true);
        }
        st.finalize();
        // Every name of a hard-linked file is found, each at its own path
        // with the file's sizes (older indexes keep no other names).
        if (hasColumn(db, QStringLiteral("other_names"), QStringLiteral("measured"))) {
            SQLiteStatement others = db.prepare(otherNamesStatement());
            others.bind({SQLiteValue(request.maxResults)});
            while (others.step()) {
                read(others, false);
            }
            others.finalize();
            sortBySize(hits);
            if (hits.size() > size_t(request.maxResults)) {
                hits.resize(size_t(request.maxResults));
            }
        }
        sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
    } catch (const SQLiteError&) {
        checkCancellation(stop);
        throw NameSearchError(unreadableIndexMessage());
    } catch (const FileSystemError&) {
        throw NameSearchError(unreadableIndexMessage());
    } catch (const FileError&) {
        throw NameSearchError(unreadableIndexMessage());
    }
    checkCancellation(stop);
    return hits;
}

std::optional<QString> IndexNameSearch::findNewestIndex(const QString& folder)
{
    QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.sqlite")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time);
    int looked = 0;
    for (const QFileInfo& file : files) {
        if (++looked > kMaxIndexCandidates) {
            break;
        }
        if (isCompleteIndex(file.absoluteFilePath())) {
            return file.absoluteFilePath();
        }
    }
    return std::nullopt;
}

IndexNameSearch::IndexLocator IndexNameSearch::newestIndexIn(const QString& folder)
{
    return [folder]() { return findNewestIndex(folder); };
}

} // namespace qv
