/*
 * Wraps one SQLite connection and its prepared statements, turning library error codes into
 * exceptions. A database object opens its handle in the constructor and closes it in the
 * destructor; prepare() hands out statements that go through bind(), step() and the column readers
 * until they are finalized. Statements keep a pointer to their database because SQLite holds error
 * text per connection, so that text is read before any further call can replace it. migrate()
 * builds on execute() and the stored user version to bring a schema up to date.
 */
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

namespace qv {

SQLiteValue::Type SQLiteValue::type() const
{
    // The numbers are positions in the variant declared in the header, so reordering its
    // alternatives means changing these cases too. The monostate sits at index 4 and falls to the
    // default.
    switch (value_.index()) {
    case 0: return Type::Int;
    case 1: return Type::Double;
    case 2: return Type::Text;
    case 3: return Type::Blob;
    default: return Type::Null;
    }
}

SQLiteError::SQLiteError(Kind kind, QString message, QString sql)
    : kind_(kind), message_(std::move(message)), sql_(std::move(sql))
{
    // Kept as a member because what() returns a raw pointer, which must stay valid as long as the
    // exception does.
    what_ = description().toUtf8();
}

QString SQLiteError::description() const
{
    switch (kind_) {
    case Kind::Open: return "SQLite open failed: " + message_;
    case Kind::Prepare: return "SQLite prepare failed: " + message_ + QString::fromUtf8(" \u2014 ") + sql_;
    case Kind::Step: return "SQLite step failed: " + message_;
    case Kind::Message: return "SQLite: " + message_;
    }
    return message_;
}

// MARK: statement

SQLiteStatement::SQLiteStatement(sqlite3_stmt* statement, const SQLiteDatabase* database)
    : statement_(statement), database_(database)
{
}

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : statement_(other.statement_), database_(other.database_), finalized_(other.finalized_)
{
    // The source is marked finalized, so its destructor leaves the statement to the new owner.
    other.statement_ = nullptr;
    other.finalized_ = true;
}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept
{
    if (this != &other) {
        // The statement held so far is released before it is overwritten. Without the self-check
        // above, assigning an object to itself would destroy its own statement.
        finalize();
        statement_ = other.statement_;
        database_ = other.database_;
        finalized_ = other.finalized_;
        other.statement_ = nullptr;
        other.finalized_ = true;
    }
    return *this;
}

SQLiteStatement::~SQLiteStatement() { finalize(); }

// Safe to repeat: the flag makes a second call, or the destructor after an explicit call, do
// nothing.
void SQLiteStatement::finalize()
{
    if (finalized_) {
        return;
    }
    finalized_ = true;
    sqlite3_finalize(statement_);
    statement_ = nullptr;
}

void SQLiteStatement::reset()
{
    sqlite3_reset(statement_);
}

void SQLiteStatement::bind(const std::vector<SQLiteValue>& values)
{
    // SQLite refuses to bind to a statement that is in the middle of a run, so the reset comes
    // first. Clearing matters too: with three placeholders and two values, the third is NULL
    // instead of a leftover from the previous run.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite counts parameters from 1, so values[0] goes to the first placeholder. A value
        // beyond the last placeholder gives a range error, thrown below.
        const int index = int(i) + 1;
        const SQLiteValue& v = values[i];
        int rc = SQLITE_OK;
        switch (v.type()) {
        case SQLiteValue::Type::Int: rc = sqlite3_bind_int64(statement_, index, v.intValue()); break;
        case SQLiteValue::Type::Double: rc = sqlite3_bind_double(statement_, index, v.doubleValue()); break;
        case SQLiteValue::Type::Text: {
            // Length -1: the text ends at its first NUL character. Through
            // the file-name codec: a stored path keeps its exact bytes.
            const QByteArray utf8 = FileNameCodec::encode(v.textValue());
            // The transient flag makes SQLite take its own copy; utf8 is gone at the end of this
            // case, before step() runs.
            rc = sqlite3_bind_text(statement_, index, utf8.constData(), -1, SQLITE_TRANSIENT);
            break;
        }
        case SQLiteValue::Type::Blob: {
            const QByteArray& bytes = v.blobValue();
            // An empty array is stored as a zero-length blob, which stays distinct from NULL.
            rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(statement_, index, 0)
                                 : sqlite3_bind_blob(statement_, index, bytes.constData(), int(bytes.size()),
                                                     SQLITE_TRANSIENT);
            break;
        }
        case SQLiteValue::Type::Null: rc = sqlite3_bind_null(statement_, index); break;
        }
        if (rc != SQLITE_OK) {
            throw SQLiteError(SQLiteError::Kind::Message,
                              "bind " + QString::number(index) + ": " + database_->errorMessage());
        }
    }
}

bool SQLiteStatement::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    throw SQLiteError(SQLiteError::Kind::Step, database_->errorMessage());
}

std::int64_t SQLiteStatement::int64(int column) const { return sqlite3_column_int64(statement_, column); }

double SQLiteStatement::doubleValue(int column) const { return sqlite3_column_double(statement_, column); }

std::optional<QString> SQLiteStatement::text(int column) const
{
    // The text is fetched before its length, so that the byte count refers to the UTF-8 form, even
    // when SQLite has to convert a number first.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!p) {
        return std::nullopt;
    }
    return FileNameCodec::decode(std::string_view(p, size_t(sqlite3_column_bytes(statement_, column))));
}

std::string_view SQLiteStatement::textBytes(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(statement_, column))) : std::string_view();
}

QByteArray SQLiteStatement::blob(int column) const
{
    const void* p = sqlite3_column_blob(statement_, column);
    const int n = sqlite3_column_bytes(statement_, column);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both read as an
    // empty array; columnType() tells them apart.
    return p ? QByteArray(static_cast<const char*>(p), n) : QByteArray();
}

int SQLiteStatement::columnType(int column) const { return sqlite3_column_type(statement_, column); }

int SQLiteStatement::columnCount() const { return sqlite3_column_count(statement_); }

QString SQLiteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(statement_, column));
}

// MARK: database

SQLiteDatabase::SQLiteDatabase(const QString& path, bool onDisk, bool readOnly) : path_(path)
{
    open(onDisk, readOnly, 0);
}

SQLiteDatabase::SQLiteDatabase(const QString& path, int newFilePageSize) : path_(path)
{
    open(true, false, newFilePageSize);
}

SQLiteDatabase::SQLiteDatabase(const QString& path, ExistingTag) : path_(path)
{
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an open error, not a new empty database.
    const int rc = sqlite3_open_v2(FileNameCodec::encode(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK || !db) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("unknown");
        sqlite3_close_v2(db);
        throw SQLiteError(SQLiteError::Kind::Open, message);
    }
    handle_ = db;
    sqlite3_busy_timeout(handle_, 3000);
    int persist = 1;
    sqlite3_file_control(handle_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::openExisting(const QString& path)
{
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(path, ExistingTag{}));
}

void SQLiteDatabase::open(bool onDisk, bool readOnly, int newFilePageSize)
{
    const QString& path = path_;
    const QByteArray native = FileNameCodec::encode(path);
    // A read-only or in-memory open must not leave folders behind.
    if (onDisk && !readOnly) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder)) {
            throw FileSystemError("Could not create folder " + folder.toStdString());
        }
    }
    const int flags = readOnly ? (SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX)
                               : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(native.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK || !db) {
        QString message = "unknown";
        if (db) {
            // A failed open usually still yields a handle. It carries the error text, so the
            // message is copied before the handle is closed.
            message = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_close_v2(db);
        }
        throw SQLiteError(SQLiteError::Kind::Open, message);
    }
    handle_ = db;
    try {
        // The mode is set before WAL is switched on, because SQLite gives the log and
        // shared-memory files the permissions of the database file.
        if (onDisk && !readOnly && ::chmod(native.constData(), 0600) != 0) {
            throw FileSystemError("Could not set the mode of " + path.toStdString() + ": " + std::strerror(errno));
        }
        sqlite3_busy_timeout(handle_, 3000);
        // Changing the journal mode may write to the file, so read-only connections skip this
        // block.
        if (!readOnly) {
            if (newFilePageSize > 0) {
                execute("PRAGMA page_size = " + QString::number(newFilePageSize) + ";");
            }
            execute("PRAGMA journal_mode = WAL;");
            execute("PRAGMA synchronous = NORMAL;");
        }
        // SQLite keeps this setting per connection, not in the file, so it has to be repeated at
        // each open.
        execute("PRAGMA foreign_keys = ON;");
        execute("PRAGMA temp_store = MEMORY;");
    } catch (...) {
        // An exception leaving the constructor means the destructor will not run, so the handle is
        // closed here.
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
        throw;
    }
}

SQLiteDatabase::~SQLiteDatabase()
{
    if (handle_) {
        sqlite3_close_v2(handle_);
    }
}

QString SQLiteDatabase::errorMessage() const
{
    return handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_)) : QStringLiteral("no connection");
}

void SQLiteDatabase::execute(const QString& sql)
{
    if (!handle_) {
        throw SQLiteError(SQLiteError::Kind::Message, errorMessage());
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(handle_, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The text from sqlite3_exec is allocated by SQLite: it is copied first, then released
        // with sqlite3_free, which accepts null. Statements ahead of the failing one have already
        // taken effect unless the caller opened a transaction.
        const QString message = error ? QString::fromUtf8(error) : errorMessage();
        sqlite3_free(error);
        throw SQLiteError(SQLiteError::Kind::Message, message);
    }
}

SQLiteStatement SQLiteDatabase::prepare(const QString& sql)
{
    if (!handle_) {
        throw SQLiteError(SQLiteError::Kind::Prepare, errorMessage(), sql);
    }
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(handle_, utf8.constData(), -1, &statement, nullptr);
    // Empty or comment-only SQL compiles without an error but yields no statement; that is refused
    // here, so a returned statement is never null.
    if (rc != SQLITE_OK || !statement) {
        const QString message = errorMessage();
        sqlite3_finalize(statement);
        throw SQLiteError(SQLiteError::Kind::Prepare, message, sql);
    }
    return SQLiteStatement(statement, this);
}

void SQLiteDatabase::run(const QString& sql, const std::vector<SQLiteValue>& values)
{
    SQLiteStatement st = prepare(sql);
    st.bind(values);
    // Just one step, so any result rows are ignored. If binding or stepping throws, the destructor
    // of st finalizes it.
    st.step();
    st.finalize();
}

int SQLiteDatabase::readUserVersion() const
{
    if (!handle_) {
        throw SQLiteError(SQLiteError::Kind::Message, errorMessage());
    }
    // Uses the C interface directly because prepare() is not const. Each exit finalizes the
    // statement, after the error text has been copied.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle_, "PRAGMA user_version;", -1, &statement, nullptr) != SQLITE_OK || !statement) {
        const QString message = errorMessage();
        sqlite3_finalize(statement);
        throw SQLiteError(SQLiteError::Kind::Prepare, message, "PRAGMA user_version;");
    }
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW) {
        const QString message = errorMessage();
        sqlite3_finalize(statement);
        throw SQLiteError(SQLiteError::Kind::Step, message);
    }
    const int version = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return version;
}

int SQLiteDatabase::userVersion() const
{
    try {
        return readUserVersion();
    } catch (const SQLiteError&) {
        // A new database also reports 0, so callers that must tell the two apart need
        // readUserVersion().
        return 0;
    }
}

void SQLiteDatabase::migrate(const QStringList& scripts)
{
    // An unreadable version is an error, never version 0: re-running the first
    // step on an existing database could damage it.
    const int version = readUserVersion();
    const int count = int(scripts.size());
    if (version > count) {
        throw SQLiteError(SQLiteError::Kind::Message, "This database was created by a newer Quorvane version");
    }
    // With three scripts and version 1, scripts 1 and 2 run and leave version 3; at version 3
    // nothing runs, and version 4 is refused above. If a later script fails, the steps already
    // committed stay, and the next call resumes from there.
    for (int v = version; v < count; ++v) {
        execute("BEGIN IMMEDIATE;");
        try {
            execute(scripts.at(v));
            // The version is part of the database file and commits together with the script's
            // changes, so neither can be saved without the other. Scripts must not begin or commit
            // transactions themselves.
            execute("PRAGMA user_version = " + QString::number(v + 1) + ";");
            execute("COMMIT;");
        } catch (const SQLiteError&) {
            // Called directly and its result ignored, so a failing rollback cannot replace the
            // error being rethrown.
            sqlite3_exec(handle_, "ROLLBACK;", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

std::int64_t SQLiteDatabase::changes() const { return handle_ ? sqlite3_changes64(handle_) : 0; }

std::int64_t SQLiteDatabase::lastInsertRowId() const { return handle_ ? sqlite3_last_insert_rowid(handle_) : 0; }

} // namespace qv
