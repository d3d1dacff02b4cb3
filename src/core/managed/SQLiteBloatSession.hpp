#pragma once
// One database's inspection and compaction as the inspector sheet shows
// them: the latest report, the compaction's result and the error text. The
// work runs in the background through LatestRun, one run at a time.
//
//   SQLiteBloatSession session(path);   // nothing runs yet
//   connect(&session, &SQLiteBloatSession::changed, view, &View::refresh);
//   session.loadReport();
//
// States: working while a run is out; a report once an inspection succeeded
// (kept through a later failure); an error text after a failed run, cleared
// when the next run starts. A compaction that succeeded loads the report
// again and stays working until it arrives. Destroying the session during a
// compaction waits for its end: a compaction stopped half-way would help
// nobody. GUI thread only.

#include "core/foundation/LatestRun.hpp"
#include "core/managed/SQLiteBloatInspector.hpp"

#include <QObject>
#include <QString>

#include <optional>

namespace qv {

class SQLiteBloatSession : public QObject {
    Q_OBJECT
public:
    explicit SQLiteBloatSession(QString path, QObject* parent = nullptr);

    const QString& path() const { return path_; }

    // Inspects the file again (the shown report stays until the new one arrives).
    void loadReport();
    // Compacts the file; nothing while working, without a report, or while
    // an application that owns the database runs.
    void runVacuum();

    bool isWorking() const { return working_; }
    const std::optional<SQLiteBloatReport>& report() const { return report_; }
    const std::optional<SQLiteVacuumResult>& vacuumResult() const { return vacuum_; }
    const std::optional<QString>& errorMessage() const { return error_; }

signals:
    // Any of the states above changed.
    void changed();
    // A run ended: an inspection, or a compaction with the report after it.
    void workFinished();

private:
    void begin();
    void fail(QString error);

    QString path_;
    bool working_ = false;
    std::optional<SQLiteBloatReport> report_;
    std::optional<SQLiteVacuumResult> vacuum_;
    std::optional<QString> error_;
    // Last: destroyed first, so the work has ended before the state goes.
    LatestRun run_;
};

} // namespace qv
