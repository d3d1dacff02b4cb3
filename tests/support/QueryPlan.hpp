#pragma once
// The query plan SQLite chooses for a statement, for tests that hold a reader
// to the index meant for it.

#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;

namespace qvtest {

// The detail lines of EXPLAIN QUERY PLAN for a statement on the SQLite file
// at path (opened read-only), e.g. "SEARCH entries USING INDEX children (<expr>=?)".
// setUp runs on the connection first (to register a statement's functions).
QStringList queryPlan(const QString& databasePath, const QString& sql,
                      const std::function<void(sqlite3*)>& setUp = {});

} // namespace qvtest
