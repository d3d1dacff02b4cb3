#pragma once
// The one thin layer over the system SQLite library that every store uses.
//
// Contract:
//   SQLiteDatabase db(path);                 // opens (creating the folder and file)
//   db.execute("CREATE TABLE ...");
//   auto st = db.prepare("INSERT INTO t VALUES (?, ?)");
//   for (row : rows) { st.bind({SQLiteValue(1), SQLiteValue("a")}); st.step(); }
//   auto names = db.query<QString>("SELECT name FROM t WHERE id > ?", {SQLiteValue(3)},
//                                  [](SQLiteStatement& s) { return s.text(0).value_or(QString()); });
//   db.migrate({"CREATE ...", "ALTER ..."});  // script i takes version i to i + 1
//
// Every connection is opened in full-mutex mode with a 3000 ms busy time-out
// and runs "PRAGMA foreign_keys = ON;" and "PRAGMA temp_store = MEMORY;";
// writable ones also run WAL journaling with synchronous NORMAL and set the
// file to 0600 on every open. Failures are thrown as SQLiteError (or, for the
// folder and permission steps, FileSystemError). A statement must not outlive
// its database.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qv {

// One bound parameter.
class SQLiteValue {
public:
    enum class Type { Int, Double, Text, Blob, Null };

    SQLiteValue() : value_(std::monostate{}) {}
    SQLiteValue(std::int64_t v) : value_(v) {}
    SQLiteValue(int v) : value_(std::int64_t(v)) {}
    SQLiteValue(double v) : value_(v) {}
    SQLiteValue(const QString& v) : value_(v) {}
    SQLiteValue(const char* v) : value_(QString::fromUtf8(v)) {}
    static SQLiteValue blob(const QByteArray& bytes) { SQLiteValue v; v.value_ = bytes; return v; }
    static SQLiteValue null() { return SQLiteValue(); }

    Type type() const;
    std::int64_t intValue() const { return std::get<std::int64_t>(value_); }
    double doubleValue() const { return std::get<double>(value_); }
    const QString& textValue() const { return std::get<QString>(value_); }
    const QByteArray& blobValue() const { return std::get<QByteArray>(value_); }

private:
    std::variant<std::int64_t, double, QString, QByteArray, std::monostate> value_;
};

class SQLiteError : public std::exception {
public:
    enum class Kind { Open, Prepare, Step, Message };

    SQLiteError(Kind kind, QString message, QString sql = {});
    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }
    const QString& sql() const { return sql_; }
    // "SQLite open failed: …", "SQLite prepare failed: … — SQL", "SQLite step failed: …", "SQLite: …".
    QString description() const;
    const char* what() const noexcept override { return what_.constData(); }

private:
    Kind kind_;
    QString message_;
    QString sql_;
    QByteArray what_;
};

// A failure of the file system around opening (creating the folder, setting the mode).
class FileSystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SQLiteDatabase;

class SQLiteStatement {
public:
    SQLiteStatement(sqlite3_stmt* statement, const SQLiteDatabase* database);
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;
    ~SQLiteStatement();

    // Resets the statement, clears its bindings, then binds values by position.
    void bind(const std::vector<SQLiteValue>& values);
    // True when a row is ready, false when done.
    bool step();
    void reset();
    void finalize();

    // Column readers for the current row, by zero-based index.
    std::int64_t int64(int column) const;
    double doubleValue(int column) const;
    // Absent for a NULL column.
    std::optional<QString> text(int column) const;
    // The column's text bytes as stored, valid until the next step or reset;
    // empty for NULL. For streaming readers that must not convert each value.
    std::string_view textBytes(int column) const;
    QByteArray blob(int column) const;
    // SQLite's column type code; 5 is NULL.
    int columnType(int column) const;
    bool isNull(int column) const { return columnType(column) == 5; }
    int columnCount() const;
    QString columnName(int column) const;

    sqlite3_stmt* handle() const { return statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
    const SQLiteDatabase* database_ = nullptr;
    bool finalized_ = false;
};

class SQLiteDatabase {
public:
    explicit SQLiteDatabase(const QString& path, bool onDisk = true, bool readOnly = false);
    // A writable connection whose new file gets this page size (bytes, a
    // power of two from 512 to 65536). It must be chosen before WAL mode is
    // set, which fixes the page size of an empty file; an existing file keeps
    // its own.
    SQLiteDatabase(const QString& path, int newFilePageSize);
    // A writable connection to an existing database another program owns, for
    // maintenance: nothing is created and the file's mode, journal mode and
    // settings stay as they are. Its write-ahead log is kept on close, so
    // closing never removes a log file that is no longer this connection's.
    static std::unique_ptr<SQLiteDatabase> openExisting(const QString& path);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    const QString& path() const { return path_; }
    sqlite3* handle() const { return handle_; }

    // Runs SQL text that may hold several statements.
    void execute(const QString& sql);
    // Compiles the first statement of sql.
    SQLiteStatement prepare(const QString& sql);
    // Prepare, bind, step once, finalize.
    void run(const QString& sql, const std::vector<SQLiteValue>& values = {});

    // Runs body between BEGIN IMMEDIATE and COMMIT and gives back what it
    // returns; when body or the commit throws, rolls back and rethrows.
    template <typename Body>
    auto immediateTransaction(Body&& body)
    {
        execute("BEGIN IMMEDIATE;");
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
                body();
                execute("COMMIT;");
            } else {
                auto value = body();
                execute("COMMIT;");
                return value;
            }
        } catch (...) {
            try {
                execute("ROLLBACK;");
            } catch (...) {
            }
            throw;
        }
    }

    template <typename T>
    std::vector<T> query(const QString& sql, const std::vector<SQLiteValue>& values,
                         const std::function<T(SQLiteStatement&)>& reader)
    {
        SQLiteStatement st = prepare(sql);
        st.bind(values);
        std::vector<T> rows;
        while (st.step()) {
            rows.push_back(reader(st));
        }
        st.finalize();
        return rows;
    }

    // PRAGMA user_version, or 0 when it cannot be read. Never throws.
    int userVersion() const;
    // PRAGMA user_version; throws when it cannot be read.
    int readUserVersion() const;
    // Steps the schema through the scripts, one immediate transaction each.
    void migrate(const QStringList& scripts);

    // The connection's current error text ("no connection" without one).
    QString errorMessage() const;
    // Rows changed by the last statement; last inserted row id.
    std::int64_t changes() const;
    std::int64_t lastInsertRowId() const;

private:
    struct ExistingTag {};
    SQLiteDatabase(const QString& path, ExistingTag);
    void open(bool onDisk, bool readOnly, int newFilePageSize);

    QString path_;
    sqlite3* handle_ = nullptr;
};

} // namespace qv
