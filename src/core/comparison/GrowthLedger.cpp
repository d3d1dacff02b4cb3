/*
 * Keeps byte samples per path in an SQLite table and works out which paths grew. Writing appends a
 * batch and prunes old rows in one transaction; reading walks the window in path and time order,
 * keeps the earliest and latest reading of each path and ranks the positive differences. The two
 * sides share only the database file, and both run the schema statement on their own connection,
 * so neither depends on the other having created the table.
 */
#include "core/comparison/GrowthLedger.hpp"

#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/SQLiteDatabase.hpp"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <unordered_map>

namespace qv {

namespace {

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS growth_samples ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, "
    "allocated_bytes INTEGER NOT NULL, recorded_at INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_growth_path_time ON growth_samples(path, recorded_at);";

// Trailing slashes go first, so "/data/logs/" gives "logs" and not an empty name. The size check
// stops at one character, which keeps "/" whole; text without a slash comes back unchanged.
QString lastComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    if (path == QStringLiteral("/")) {
        return path;
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

GrowthLedger::GrowthLedger(std::optional<QString> databasePath)
    : databasePath_(databasePath ? *databasePath
                                 : QDir(RuntimePaths::persistedDataDirectory())
                                       .filePath(QStringLiteral("GrowthLedger.sqlite")))
{
}

void GrowthLedger::record(const std::vector<Sample>& samples, const QDateTime& at) const
{
    if (samples.empty()) {
        return;
    }
    // SQLite does not create missing folders, so the folder has to exist before the connection
    // opens.
    const QString folder = QFileInfo(databasePath_).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw FileSystemError("The folder “" + folder.toStdString() + "” could not be created.");
    }
    SQLiteDatabase db(databasePath_);
    db.execute(kSchema);
    const qint64 t = at.toSecsSinceEpoch();
    db.immediateTransaction([&] {
        SQLiteStatement insert =
            db.prepare("INSERT INTO growth_samples (path, allocated_bytes, recorded_at) VALUES (?, ?, ?)");
        for (const Sample& sample : samples) {
            insert.bind({SQLiteValue(sample.path), SQLiteValue(std::int64_t(sample.allocatedBytes)),
                         SQLiteValue(std::int64_t(t))});
            insert.step();
        }
        insert.finalize();
        // The cutoff follows the time of this batch: with t = 10,000,000, rows before 7,408,000 go
        // and a row at exactly 7,408,000 stays.
        db.run("DELETE FROM growth_samples WHERE recorded_at < ?",
               {SQLiteValue(std::int64_t(t - kRetentionSeconds))});
    });
}

std::vector<GrowthDelta> GrowthLedger::topDeltas(const QDateTime& since, int limit) const
{
    if (!QFileInfo::exists(databasePath_)) {
        return {};
    }
    SQLiteDatabase db(databasePath_);
    db.execute(kSchema);

    struct Reading {
        qint64 bytes;
        qint64 at;
    };
    std::unordered_map<QString, Reading> first;
    std::unordered_map<QString, Reading> last;
    // The hash maps have no useful order, so this list keeps the path order of the query.
    std::vector<QString> order;
    // id breaks ties within one second: the later recording is the later sample.
    SQLiteStatement rows = db.prepare("SELECT path, allocated_bytes, recorded_at FROM growth_samples "
                                      "WHERE recorded_at >= ? ORDER BY path, recorded_at, id");
    rows.bind({SQLiteValue(std::int64_t(since.toSecsSinceEpoch()))});
    while (rows.step()) {
        const QString path = rows.text(0).value_or(QString());
        const Reading reading{rows.int64(1), rows.int64(2)};
        // emplace leaves an existing entry alone, while insert_or_assign below replaces it.
        // Samples of 100, 300 and 250 bytes therefore end as 100 and 250, a growth of 150; the
        // peak between them does not count.
        if (first.emplace(path, reading).second) {
            order.push_back(path);
        }
        last.insert_or_assign(path, reading);
    }
    rows.finalize();

    std::vector<GrowthDelta> deltas;
    for (const QString& path : order) {
        const Reading& from = first.at(path);
        const Reading& to = last.at(path);
        // A path with a single sample has the same reading in both maps and drops out here.
        if (to.bytes > from.bytes) {
            deltas.push_back({path, lastComponent(path), from.bytes, to.bytes,
                              QDateTime::fromSecsSinceEpoch(from.at, Qt::UTC)});
        }
    }
    // Stability keeps paths with equal growth in path order, so the cut at the limit is
    // repeatable.
    std::stable_sort(deltas.begin(), deltas.end(),
                     [](const GrowthDelta& a, const GrowthDelta& b) { return a.growth() > b.growth(); });
    // A negative limit would become a huge size_t below and switch the cut off.
    if (limit < 0) {
        limit = 0;
    }
    if (deltas.size() > size_t(limit)) {
        deltas.resize(size_t(limit));
    }
    return deltas;
}

} // namespace qv
