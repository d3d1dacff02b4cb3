#include "core/scan/ScanIndexReaders.hpp"

#include "core/platform/Sha256.hpp"
#include "core/platform/FileNameCodec.hpp"

#include "core/platform/Cancellation.hpp"
#include "core/platform/ReferenceDate.hpp"
#include "core/scan/FileError.hpp"
#include "core/scan/SQLiteDatabase.hpp"
#include "core/scan/ScanIndex.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::ScanIndexReaders {

namespace {

// A lease and a read-only connection on a finished index, released in the
// right order: the connection closes before the lease drops its lock.
class OpenIndex {
public:
    explicit OpenIndex(const QString& indexPath) : lease_(indexPath)
    {
        lease_.attach();
        const QByteArray native = FileNameCodec::encode(indexPath);
        struct stat st {};
        if (::stat(native.constData(), &st) != 0) {
            throw FileError(FileError::Code::fileNoSuchFile, indexPath, errno);
        }
        db_ = std::make_unique<SQLiteDatabase>(indexPath, true, true);
        const auto complete = db_->query<qint64>("SELECT complete FROM metadata", {},
                                                 [](SQLiteStatement& s) { return s.int64(0); });
        if (complete.empty() || complete.front() != 1) {
            throw SQLiteError(SQLiteError::Kind::Message, kIncompleteMessage);
        }
    }

    SQLiteDatabase& db() { return *db_; }

    bool hasColumn(const char* table, const char* column)
    {
        const auto names = db_->query<QString>(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)), {},
                                               [](SQLiteStatement& s) { return s.text(1).value_or(QString()); });
        return std::find(names.begin(), names.end(), QLatin1String(column)) != names.end();
    }

private:
    ScanIndex::Lease lease_;
    std::unique_ptr<SQLiteDatabase> db_;
};

std::optional<QDateTime> dateColumn(SQLiteStatement& s, int column)
{
    if (s.isNull(column)) {
        return std::nullopt;
    }
    // Rounded to the millisecond: truncating would move a stored date back.
    const double seconds = s.doubleValue(column);
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(std::llround((seconds + kReferenceDateUnixSeconds) * 1000.0), Qt::UTC);
}

// Columns: path, name, directory, package, logical, allocated, files,
// modified, created, estimated.
DiskNodePtr nodeFromRow(SQLiteStatement& s)
{
    return DiskNode::create(QUuid::createUuid(), s.text(0).value_or(QString()), s.text(1).value_or(QString()),
                            s.int64(2) != 0, s.int64(3) != 0, s.int64(4), s.int64(5), s.int64(6), dateColumn(s, 7),
                            dateColumn(s, 8), {}, false, s.int64(9) != 0);
}

QString parentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0) {
        return QStringLiteral("/");
    }
    return path.left(slash);
}

} // namespace

namespace Statement {

QString children(bool hasEstimated)
{
    // "+parent" keeps the equality test off the planner's index choice: without
    // it SQLite folds the bound value into the expression test, no longer sees
    // the children index and sorts the whole table for every page.
    return QStringLiteral("SELECT path,name,directory,package,logical,allocated,files,modified,created,")
           + (hasEstimated ? "estimated" : "1")
           + " FROM entries WHERE substr(parent, -48)=substr(?, -48) AND +parent=? AND path<>? "
             "ORDER BY allocated DESC,name LIMIT ? OFFSET ?";
}

QString folderSizes()
{
    return QStringLiteral("SELECT path,allocated FROM entries WHERE directory=1");
}

QString projectLocations()
{
    return QStringLiteral(
        "SELECT p.path, e.name, p.allocated, e.directory\n"
        "FROM entries e JOIN entries p ON p.path=e.parent\n"
        "WHERE e.name='.git' AND p.directory=1\n"
        "UNION ALL\n"
        "SELECT e.path, e.name, e.allocated, e.directory\n"
        "FROM entries e WHERE e.directory=1 AND e.name IN ('node_modules','.build')\n"
        "AND EXISTS (SELECT 1 FROM entries m WHERE m.directory=0 AND\n"
        "  m.path=e.parent || CASE e.name WHEN '.build' THEN '/Package.swift' ELSE '/package.json' END)");
}

} // namespace Statement

QString resolvedPath(const QString& path)
{
    char buffer[PATH_MAX];
    if (::realpath(FileNameCodec::encode(path).constData(), buffer)) {
        return FileNameCodec::decode(buffer);
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::vector<DiskNodePtr> children(const QString& indexPath, const QString& folderPath, qint64 limit, qint64 offset)
{
    OpenIndex index(indexPath);
    const QString estimated = index.hasColumn("entries", "estimated") ? "estimated" : "1";
    const QString key = resolvedPath(folderPath);
    return index.db().query<DiskNodePtr>(
        Statement::children(estimated != "1"),
        {key, key, key, SQLiteValue(std::int64_t(limit)), SQLiteValue(std::int64_t(offset))}, nodeFromRow);
}

qint64 folderCount(const QString& indexPath, const QString& folderPath)
{
    OpenIndex index(indexPath);
    const QString key = resolvedPath(folderPath);
    // Paths below the folder lie between "<folder>/" and "<folder>0" ('0'
    // follows '/' in byte order).
    QString lower = key.endsWith('/') ? key : key + '/';
    QString upper = lower;
    upper.back() = QLatin1Char('0');
    const auto counts = index.db().query<qint64>(
        "SELECT count(*) FROM entries WHERE path>? AND path<? AND directory=1 AND package=0",
        {SQLiteValue(lower), SQLiteValue(upper)}, [](SQLiteStatement& s) { return s.int64(0); });
    return counts.empty() ? 0 : counts.front();
}

std::vector<QuickWin> quickWins(const QString& indexPath, bool extendedRules, const QuickWinRules& rules,
                                std::stop_token stop)
{
    Q_ASSERT(rules.detect);
    OpenIndex index(indexPath);
    const bool hasEstimated = index.hasColumn("entries", "estimated");

    QStringList names = rules.candidateNames;
    QStringList fileNames = rules.candidateFileNames;
    std::sort(names.begin(), names.end());
    std::sort(fileNames.begin(), fileNames.end());
    auto placeholders = [](qsizetype count) {
        QStringList marks;
        for (qsizetype i = 0; i < count; ++i) {
            marks << QStringLiteral("?");
        }
        return marks.join(',');
    };

    const QString sql =
        "SELECT e.path,e.name,e.directory,e.package,e.logical,e.allocated,e.files,e.modified,e.created,"
        + QString(hasEstimated ? "e.estimated" : "1")
        + ",\n  CASE WHEN e.directory=1 AND e.name='node_modules' THEN EXISTS(\n"
          "    SELECT 1 FROM entries manifest WHERE manifest.path=e.parent || '/package.json'\n"
          "    AND manifest.directory=0) ELSE 0 END,\n"
          "  CASE WHEN e.directory=1 AND e.name='target' THEN EXISTS(\n"
          "    SELECT 1 FROM entries manifest WHERE manifest.path=e.parent || '/Cargo.toml'\n"
          "    AND manifest.directory=0) ELSE 0 END,\n"
          "  e.parent\n"
          "FROM entries e WHERE (e.allocated>0 AND\n  ((e.name IN ("
        + placeholders(names.size()) + ") AND (e.directory=1 OR e.name IN (" + placeholders(fileNames.size())
        + ")))\n   OR (e.directory=0 AND e.allocated>=262144000)))\n  OR (? AND e.directory=0 AND e.name='"
        + "pyvenv.cfg" + "')";

    std::vector<SQLiteValue> values;
    for (const QString& name : names) {
        values.emplace_back(name);
    }
    for (const QString& name : fileNames) {
        values.emplace_back(name);
    }
    values.emplace_back(extendedRules ? 1 : 0);

    SQLiteStatement rows = index.db().prepare(sql);
    rows.bind(values);
    SQLiteStatement parentLookup = index.db().prepare(
        "SELECT path,name,directory,package,logical,allocated,files,modified,created,"
        + QString(hasEstimated ? "estimated" : "1") + " FROM entries WHERE path=?");

    std::vector<DiskNodePtr> candidates;
    QSet<QString> manifestParents;
    QSet<QString> cargoParents;
    QSet<QString> venvRoots;
    while (rows.step()) {
        checkCancellation(stop);
        const DiskNodePtr node = nodeFromRow(rows);
        const bool hasManifest = rows.int64(10) != 0;
        const bool hasCargo = rows.int64(11) != 0;
        if (!(node->name == QLatin1String("pyvenv.cfg") && !node->isDirectory)) {
            const QString parent = parentPath(node->url);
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
            if (!rules.detect({node}, oneManifest, oneCargo, {}, extendedRules).empty()) {
                candidates.push_back(node);
            }
            continue;
        }
        parentLookup.bind({rows.text(12).value_or(QString())});
        if (parentLookup.step()) {
            const DiskNodePtr folder = nodeFromRow(parentLookup);
            if (folder->isDirectory
                && !rules.detect({folder}, {}, {}, QSet<QString>{folder->url}, extendedRules).empty()) {
                venvRoots.insert(folder->url);
                candidates.push_back(folder);
            }
        }
        parentLookup.reset();
    }
    parentLookup.finalize();
    rows.finalize();
    return rules.detect(candidates, manifestParents, cargoParents, venvRoots, extendedRules);
}

std::optional<QString> contentDigest(const QString& path, std::stop_token stop)
{
    const int fd = ::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat before {};
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        return std::nullopt;
    }
    Sha256 hash;
    std::vector<char> buffer(256 * 1024);
    qint64 total = 0;
    for (;;) {
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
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
    const auto sizes = index.db().query<qint64>(
        "SELECT logical FROM entries WHERE directory=0 AND package=0 AND allocated>0 AND logical>=? "
        "GROUP BY logical HAVING count(*)>1",
        {SQLiteValue(std::int64_t(minSize))}, [](SQLiteStatement& s) { return s.int64(0); });

    std::vector<DuplicateGroup> groups;
    for (const qint64 size : sizes) {
        checkCancellation(stop);
        SQLiteStatement paths = index.db().prepare(
            "SELECT path FROM entries WHERE directory=0 AND package=0 AND allocated>0 AND logical=? ORDER BY path");
        paths.bind({SQLiteValue(std::int64_t(size))});
        // Digest → files in path order; the map keeps the groups of one size
        // in a fixed (digest) order.
        std::map<QString, QStringList> byDigest;
        while (paths.step()) {
            checkCancellation(stop);
            const QString path = paths.text(0).value_or(QString());
            const auto digest = hashFile(path, stop);
            checkCancellation(stop);
            if (digest) {
                byDigest[*digest].append(path);
            }
        }
        paths.finalize();
        for (auto& [digest, named] : byDigest) {
            const QStringList files = DuplicateGroup::distinctCopies(named);
            if (files.size() >= 2) {
                groups.push_back({QUuid::createUuid(), digest, size, files});
            }
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.wastedBytes() > b.wastedBytes();
    });
    return groups;
}

std::optional<QString> volumeIdentity(const QString& indexPath)
{
    OpenIndex index(indexPath);
    if (!index.hasColumn("metadata", "volume")) {
        return std::nullopt;
    }
    const auto rows = index.db().query<std::optional<QString>>(
        "SELECT volume FROM metadata", {}, [](SQLiteStatement& s) { return s.text(0); });
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows.front();
}

QHash<QString, qint64> folderSizes(const QString& indexPath)
{
    OpenIndex index(indexPath);
    QHash<QString, qint64> sizes;
    SQLiteStatement rows = index.db().prepare(Statement::folderSizes());
    rows.bind({});
    while (rows.step()) {
        sizes.insert(rows.text(0).value_or(QString()), rows.int64(1));
    }
    rows.finalize();
    return sizes;
}

void projectLocations(const QString& indexPath, const ProjectLocationSink& sink, std::stop_token stop)
{
    OpenIndex index(indexPath);
    SQLiteStatement rows = index.db().prepare(Statement::projectLocations());
    rows.bind({});
    while (rows.step()) {
        checkCancellation(stop);
        sink(rows.text(0).value_or(QString()), rows.text(1).value_or(QString()), rows.int64(2), rows.int64(3) != 0);
    }
    rows.finalize();
}

} // namespace qv::ScanIndexReaders
