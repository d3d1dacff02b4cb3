#pragma once
// An SQLite file worth compacting: an ItemTable whose 300 KB row was deleted
// (its pages now free), holding the one row ('small', 'abc'). No journal
// left beside it.

#include "core/foundation/SQLiteDatabase.hpp"

#include <QByteArray>
#include <QString>

namespace qvtest {

inline void writeBloatedSQLite(const QString& path)
{
    qv::SQLiteDatabase db(path);
    db.execute("PRAGMA journal_mode = DELETE;");
    db.execute("CREATE TABLE ItemTable (key TEXT, value BLOB);");
    db.run("INSERT INTO ItemTable VALUES ('<i>big</i>', ?)", {qv::SQLiteValue::blob(QByteArray(300000, 'x'))});
    db.execute("DELETE FROM ItemTable; INSERT INTO ItemTable VALUES ('small', 'abc');");
}

} // namespace qvtest
