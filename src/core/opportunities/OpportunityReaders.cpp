/*
 * Answers two questions from a finished scan index: which entries the developer rules would offer,
 * and which files hold identical content. Each reader lets one SQL query narrow the entries and
 * decides the rest in C++. The opportunity reader tries every row on the detector alone, gathers
 * manifest folders and environment roots on the way, and runs the detector a last time over what
 * passed, so those sets must be complete by then. The duplicate reader goes from size to path to
 * digest, reading only files whose size is shared. A stop request ends both by exception, while
 * the hasher merely returns none.
 */
#include "core/opportunities/OpportunityReaders.hpp"
#include "core/foundation/QuietOpen.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/platform/Sha256.hpp"
#include "core/cleanup/RepositoryStores.hpp"
#include "core/platform/TrashLocations.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/ScanIndexReaders.hpp"
#include "core/foundation/FileDescriptor.hpp"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv::OpportunityReaders {

using ScanIndexReaders::nodeFromRow;
using ScanIndexReaders::OpenIndex;
using ScanIndexReaders::parentPath;

namespace Statement {

// The column order is a contract with the reader: the first ten go to nodeFromRow, 10 and 11 say
// whether package.json or Cargo.toml lies beside the folder, and 12 is the parent's path. The
// bound values must follow the placeholders: 44 names and 7 file names, for example, take 44 + 7 +
// 1 = 52 values.
QString quickWins(bool hasEstimated, qsizetype nameCount, qsizetype fileNameCount)
{
    // A count of 3 gives "?,?,?". A count of 0 gives "IN ()", which SQLite accepts as a list that
    // matches nothing.
    auto placeholders = [](qsizetype count) {
        QStringList marks;
        for (qsizetype i = 0; i < count; ++i) {
            marks << QStringLiteral("?");
        }
        return marks.join(',');
    };
    // The size threshold 262144000 is 250 × 1024 × 1024 bytes. The pyvenv.cfg branch stands
    // outside the allocated>0 condition, so a marker file that takes no blocks of its own still
    // leads to its folder. Without an estimated column the literal 1 takes its place, which marks
    // every size as an estimate and keeps the column positions.
    return "SELECT e.path,e.name,e.directory,e.package,e.logical,e.allocated,e.files,e.modified,e.created,"
        + QString(hasEstimated ? "e.estimated" : "1")
        + ",\n  CASE WHEN e.directory=1 AND e.name='node_modules' THEN EXISTS(\n"
          "    SELECT 1 FROM entries manifest WHERE manifest.path=e.parent || '/package.json'\n"
          "    AND manifest.directory=0) ELSE 0 END,\n"
          "  CASE WHEN e.directory=1 AND e.name='target' THEN EXISTS(\n"
          "    SELECT 1 FROM entries manifest WHERE manifest.path=e.parent || '/Cargo.toml'\n"
          "    AND manifest.directory=0) ELSE 0 END,\n"
          "  e.parent\n"
          "FROM entries e WHERE (e.allocated>0 AND\n  ((e.name IN ("
        + placeholders(nameCount) + ") AND (e.directory=1 OR e.name IN (" + placeholders(fileNameCount)
        + ")))\n   OR (e.directory=0 AND e.allocated>=262144000)))\n  OR (? AND e.directory=0 AND e.name='"
        + "pyvenv.cfg" + "')";
}

QString quickWinParent(bool hasEstimated)
{
    // These are the same ten leading columns as in quickWins, so nodeFromRow can read a row of
    // either statement.
    return "SELECT path,name,directory,package,logical,allocated,files,modified,created,"
        + QString(hasEstimated ? "estimated" : "1") + " FROM entries WHERE path=?";
}

QString duplicateCandidates(bool withOtherNames)
{
    const QString measured =
        QStringLiteral("SELECT logical,path FROM entries WHERE directory=0 AND package=0 AND allocated>0 AND logical>=?1");
    // The join needs the other_names table, so it is added only when the index has one.
    if (!withOtherNames) {
        return measured;
    }
    // Both halves use the numbered parameter ?1, so one bound value serves the two of them.
    return measured
        + QStringLiteral(" UNION ALL SELECT e.logical,n.path FROM other_names n JOIN entries e ON e.path=n.measured"
                         " WHERE e.directory=0 AND e.package=0 AND e.allocated>0 AND e.logical>=?1");
}

} // namespace Statement

std::vector<QuickWin> quickWins(const QString& indexPath, bool extendedRules, const QuickWinRules& rules,
                                std::stop_token stop)
{
    // Checked in debug builds only. In a release build an empty detector would throw
    // std::bad_function_call at the first row it is asked about.
    Q_ASSERT(rules.detect);
    OpenIndex index(indexPath);
    const bool hasEstimated = index.hasColumn("entries", "estimated");

    // The lists may come from a hash set, whose order can differ between runs. Sorting copies of
    // them fixes the order of the bound values; the rows found do not depend on it.
    QStringList names = rules.candidateNames;
    QStringList fileNames = rules.candidateFileNames;
    std::sort(names.begin(), names.end());
    std::sort(fileNames.begin(), fileNames.end());

    // Filled in placeholder order: names, file names, then the flag that switches the pyvenv.cfg
    // branch on.
    std::vector<SQLiteValue> values;
    for (const QString& name : names) {
        values.emplace_back(name);
    }
    for (const QString& name : fileNames) {
        values.emplace_back(name);
    }
    values.emplace_back(extendedRules ? 1 : 0);

    SQLiteStatement rows =
        index.db().prepare(Statement::quickWins(hasEstimated, names.size(), fileNames.size()));
    rows.bind(values);
    SQLiteStatement parentLookup = index.db().prepare(Statement::quickWinParent(hasEstimated));
    const TrashLocations trash = TrashLocations::current();

    std::vector<DiskNodePtr> candidates;
    QSet<QString> manifestParents;
    QSet<QString> cargoParents;
    QSet<QString> venvRoots;
    while (rows.step()) {
        checkCancellation(stop);
        const DiskNodePtr node = nodeFromRow(rows);
        const bool hasManifest = rows.int64(10) != 0;
        const bool hasCargo = rows.int64(11) != 0;
        // Anything but a pyvenv.cfg file is itself the candidate. For a pyvenv.cfg file the folder
        // around it is the candidate instead, and that needs a second query.
        if (!(node->name == QLatin1String("pyvenv.cfg") && !node->isDirectory)) {
            const QString parent = parentPath(node->path);
            QSet<QString> oneManifest;
            QSet<QString> oneCargo;
            if (hasManifest) {
                manifestParents.insert(parent);
                oneManifest.insert(parent);
            }
            if (hasCargo) {
                cargoParents.insert(parent);
                oneCargo.insert(parent);
            }
            // The SQL matches by name alone, so a folder called "src" or "cache" arrives from
            // anywhere on the disk. Asking the detector about one node with only its own facts
            // drops those at once and keeps the candidate list short.
            if (!rules.detect({node}, oneManifest, oneCargo, {}, extendedRules, trash).empty()) {
                candidates.push_back(node);
            }
            continue;
        }
        parentLookup.bind({rows.text(12).value_or(QString())});
        if (parentLookup.step()) {
            const DiskNodePtr folder = nodeFromRow(parentLookup);
            // The folder is offered as its own environment root. Its path joins venvRoots only
            // once it has passed, because the final run recognizes it through that set.
            if (folder->isDirectory
                && !rules.detect({folder}, {}, {}, QSet<QString>{folder->path}, extendedRules, trash).empty()) {
                venvRoots.insert(folder->path);
                candidates.push_back(folder);
            }
        }
        // SQLite refuses new bindings on a statement that was stepped and not reset, so the next
        // marker's lookup depends on this.
        parentLookup.reset();
    }
    parentLookup.finalize();
    rows.finalize();
    // The trial answers are thrown away: only a run over all candidates can add up sizes per rule
    // and drop matches nested in one another.
    return rules.detect(candidates, manifestParents, cargoParents, venvRoots, extendedRules, trash);
}

std::optional<QString> contentDigest(const QString& path, std::stop_token stop)
{
    // O_NOFOLLOW makes a symbolic link fail here, and O_NONBLOCK keeps the open of a named pipe
    // without a writer from hanging. The pipe is then turned away by the S_ISREG test.
    const int fd = QuietOpen::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    const FileDescriptor closer(fd);
    struct stat before {};
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        return std::nullopt;
    }
    Sha256 hash;
    std::vector<char> buffer(256 * 1024);
    qint64 total = 0;
    for (;;) {
        // Asked before every block, so at most one more 256 KiB read follows a stop request. The
        // result is none rather than an exception, the same as for an unreadable file.
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is repeated; any other error gives up the whole digest,
        // since a partial one would stand for different content.
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        hash.addData(buffer.data(), n);
        total += n;
    }
    struct stat after {};
    // The digest counts only if the file held still. The byte total catches a file cut short or
    // extended during the read: one of 600 KiB must arrive as 256 + 256 + 88. The change time also
    // catches a rewrite whose modification time was set back afterwards.
    if (::fstat(fd, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino
        || after.st_size != before.st_size || total != before.st_size
        || after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec
        || after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) {
        return std::nullopt;
    }
    // The name must still lead to the file that was read.
    struct stat named {};
    if (::lstat(FileNameCodec::encode(path).constData(), &named) != 0 || named.st_dev != before.st_dev
        || named.st_ino != before.st_ino) {
        return std::nullopt;
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::vector<DuplicateGroup> duplicateGroups(const QString& indexPath, qint64 minSize, std::stop_token stop,
                                            const FileHasher& hasher)
{
    const FileHasher hashFile = hasher ? hasher : FileHasher(contentDigest);
    OpenIndex index(indexPath);
    // Paths stay the stored UTF-8 bytes: comparing them as bytes gives the
    // order SQLite's own ORDER BY path would.
    std::vector<std::pair<qint64, std::string>> candidates;
    const TrashLocations trash = TrashLocations::current();
    // The names a scan did not measure of a file it measured under another
    // name are members too, as they would be had it measured every name.
    SQLiteStatement rows =
        index.db().prepare(Statement::duplicateCandidates(index.hasColumn("other_names", "measured")));
    rows.bind({SQLiteValue(std::int64_t(minSize))});
    while (rows.step()) {
        checkCancellation(stop);
        candidates.emplace_back(rows.int64(0), std::string(rows.textBytes(1)));
    }
    rows.finalize();
    // Only the size is compared here. Paths are put in order later, and just for the sizes that at
    // least two names share.
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    // Sizes smallest first; a size held by one file is never read.
    std::vector<DuplicateGroup> groups;
    RepositoryStores stores;
    for (auto first = candidates.begin(); first != candidates.end();) {
        const qint64 size = first->first;
        // Finds the end of the run of equal sizes. Sizes 10, 10, 25, 40, 40, 40 give runs of 2, 1
        // and 3, and the single 25 is skipped unread.
        const auto last = std::find_if(first, candidates.end(), [&](const auto& c) { return c.first != size; });
        if (last - first < 2) {
            first = last;
            continue;
        }
        checkCancellation(stop);
        std::sort(first, last, [](const auto& a, const auto& b) { return a.second < b.second; });
        // What lies in a Trash is no copy to keep, whatever its path says:
        // the home Trash may be a link to a folder of another name. What a
        // repository's store holds is no copy to stage.
        QStringList paths;
        for (auto candidate = first; candidate != last; ++candidate) {
            QString path = FileNameCodec::decode(candidate->second);
            if (!trash.contains(path) && !stores.holding(path)) {
                paths << std::move(path);
            }
        }
        // Must come before the check below, whose continue would otherwise start on the same run
        // again without end.
        first = last;
        if (paths.size() < 2) {
            continue;
        }
        // Digest → files in path order; the map keeps the groups of one size
        // in a fixed (digest) order.
        std::map<QString, QStringList> byDigest;
        for (const QString& path : paths) {
            checkCancellation(stop);
            const auto digest = hashFile(path, stop);
            // A stop during hashing comes back as none, just like an unreadable file. Without this
            // second check the file would be silently missing from its group.
            checkCancellation(stop);
            if (digest) {
                byDigest[*digest].append(path);
            }
        }
        for (auto& [digest, files] : byDigest) {
            // Equal size with different content ends up here as a digest with a single path, which
            // is no group.
            if (files.size() >= 2) {
                groups.push_back(DuplicateGroup{.id = QUuid::createUuid(), .hash = digest, .size = size, .files = files, .memberFiles = {}, .cannotStay = {}});
                groups.back().inspectMembers();
            }
        }
    }
    // Three copies of 4 MiB waste 8 MiB and so come before two copies of 6 MiB. Groups that waste
    // the same keep the order they were built in: smaller size first, then digest.
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.wastedBytes() > b.wastedBytes();
    });
    return groups;
}

} // namespace qv::OpportunityReaders
