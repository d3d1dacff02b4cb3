/*
 * Turns a plain list of rows into a SQLite index file, so a test can state a tree as data and hand
 * the path to the code that reads it. Parent and name are derived from each row's path, while
 * sizes and file counts are stored as given, without any check that folders add up. The tables
 * come first, then the rows, then the child counts taken from those rows, and last the mark that
 * the index is complete.
 */
#pragma once
// Writes scan index files in the index's own format, for readers to read,
// and names what the readers give back.

#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/DiskNode.hpp"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace qvtest {

// Tests fill this by position, as in {"/w", true, 1000}, so reordering the fields would silently
// change what existing rows mean.
struct IndexRow {
    QString path;
    bool directory = false;
    qint64 allocated = 0;
    qint64 logical = -1; // -1: same as allocated
    bool package = false;
    // Stored as NULL when unset.
    std::optional<double> modified;
    bool estimated = false;
    // The default holds for folders too; it is not summed from the rows below.
    qint64 files = 1;
    bool unreadable = false;
};

// The second format also lacks the unreadable column and the other_names and child_counts tables,
// so the row fields without a column there are dropped.
enum class IndexFormat { current, withoutEstimatedAndVolume };

// "/w/app" gives "/w" and "/w" gives "/". The root "/" becomes its own parent, which code that
// walks or counts children has to allow for.
inline QString parentOfStored(const QString& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The root needs its own case because the part after its last slash is empty.
inline QString nameOfStored(const QString& path)
{
    return path == "/" ? QStringLiteral("/") : path.section('/', -1);
}

// The nodes' names, in order.
inline QStringList namesOf(const std::vector<qv::DiskNodePtr>& nodes)
{
    QStringList names;
    for (const auto& n : nodes) {
        names << n->name;
    }
    return names;
}

// Creates "<folder>/<UUID>.sqlite" with the rows and returns its path.
inline QString writeIndex(const QString& folder, const std::vector<IndexRow>& rows, bool complete = true,
                          std::optional<QString> volume = std::nullopt,
                          IndexFormat format = IndexFormat::current)
{
    const QString path = folder + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".sqlite";
    qv::SQLiteDatabase db(path);
    if (format == IndexFormat::current) {
        db.execute("CREATE TABLE entries(path TEXT PRIMARY KEY, parent TEXT, name TEXT NOT NULL,\n"
                   "  directory INTEGER NOT NULL, package INTEGER NOT NULL, logical INTEGER NOT NULL,\n"
                   "  allocated INTEGER NOT NULL, files INTEGER NOT NULL, modified REAL, created REAL, "
                   "estimated INTEGER NOT NULL, unreadable INTEGER NOT NULL);"
                   "CREATE INDEX children ON entries(substr(parent, -48), allocated DESC, name);"
                   "CREATE TABLE metadata(complete INTEGER NOT NULL, volume TEXT);"
                   "CREATE TABLE other_names(path TEXT NOT NULL, measured TEXT NOT NULL);"
                   "INSERT INTO metadata VALUES(0,NULL);");
    } else {
        db.execute("CREATE TABLE entries(path TEXT PRIMARY KEY, parent TEXT, name TEXT NOT NULL,\n"
                   "  directory INTEGER NOT NULL, package INTEGER NOT NULL, logical INTEGER NOT NULL,\n"
                   "  allocated INTEGER NOT NULL, files INTEGER NOT NULL, modified REAL, created REAL);"
                   "CREATE INDEX children ON entries(substr(parent, -48), allocated DESC, name);"
                   "CREATE TABLE metadata(complete INTEGER NOT NULL);"
                   "INSERT INTO metadata VALUES(0);");
    }
    db.execute("BEGIN IMMEDIATE;");
    // No columns are named, so the number of placeholders has to match the table just created:
    // twelve in the current format, ten in the other.
    const QString insert = format == IndexFormat::current ? "INSERT INTO entries VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"
                                                          : "INSERT INTO entries VALUES(?,?,?,?,?,?,?,?,?,?)";
    auto st = db.prepare(insert);
    for (const IndexRow& r : rows) {
        // The order here is the column order of the table. A negative logical size is replaced by
        // the allocated one, and the created time is always NULL.
        std::vector<qv::SQLiteValue> values{r.path,
                                            parentOfStored(r.path),
                                            nameOfStored(r.path),
                                            r.directory ? 1 : 0,
                                            r.package ? 1 : 0,
                                            qv::SQLiteValue(std::int64_t(r.logical < 0 ? r.allocated : r.logical)),
                                            qv::SQLiteValue(std::int64_t(r.allocated)),
                                            qv::SQLiteValue(std::int64_t(r.files)),
                                            r.modified ? qv::SQLiteValue(*r.modified) : qv::SQLiteValue::null(),
                                            qv::SQLiteValue::null()};
        if (format == IndexFormat::current) {
            values.emplace_back(r.estimated ? 1 : 0);
            values.emplace_back(r.unreadable ? 1 : 0);
        }
        st.bind(values);
        st.step();
    }
    st.finalize();
    if (format == IndexFormat::current) {
        // Runs after all rows are in, since the counts are taken from them. The condition
        // path<>parent keeps "/" from being counted as its own child, and a folder without
        // children gets no row at all.
        db.execute("CREATE TABLE child_counts(folder TEXT PRIMARY KEY, children INTEGER NOT NULL) WITHOUT ROWID;"
                   "INSERT INTO child_counts SELECT parent, count(*) FROM entries WHERE path<>parent GROUP BY parent;");
    }
    // The other format has no volume column, so a volume passed with it is ignored.
    if (format == IndexFormat::current && volume) {
        db.run("UPDATE metadata SET volume=?", {*volume});
    }
    // The metadata row starts at 0, so skipping this leaves an index that looks like an unfinished
    // scan.
    if (complete) {
        db.execute("UPDATE metadata SET complete=1;");
    }
    db.execute("COMMIT;");
    return path;
}

} // namespace qvtest
