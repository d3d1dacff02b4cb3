/*
 * Has SQLite explain a statement without running it, and returns the plan's steps as text.
 */
#include "support/QueryPlan.hpp"

#include "core/foundation/SQLiteDatabase.hpp"

namespace qvtest {

QStringList queryPlan(const QString& databasePath, const QString& sql, const std::function<void(sqlite3*)>& setUp)
{
    qv::SQLiteDatabase db(databasePath, true, true);
    if (setUp) {
        setUp(db.handle());
    }
    // Plan rows are id, parent, an unused column and detail, so column 3 holds the readable step.
    const auto lines = db.query<QString>("EXPLAIN QUERY PLAN " + sql, {},
                                         [](qv::SQLiteStatement& s) { return s.text(3).value_or(QString()); });
    return QStringList(lines.begin(), lines.end());
}

} // namespace qvtest
