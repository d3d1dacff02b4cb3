/*
 * Runs the inspection and the compaction of one database in the background and turns their
 * outcomes into the session's state. A run starts with begin(), works on its own copy of the path
 * and hands back either a value or an error text, which the second callback stores in the members.
 * A compaction that succeeds goes straight into a new inspection, so workFinished comes once,
 * after the fresh report or on failure.
 */
#include "core/managed/SQLiteBloatSession.hpp"

#include "core/foundation/SQLiteDatabase.hpp"

#include <functional>

namespace qv {

namespace {

template <typename T>
struct Attempted {
    std::optional<T> value;
    QString error;
};

// Turns what the work throws into text. The specific handler comes before std::exception, its
// base, which would otherwise take the error and lose description().
template <typename T>
Attempted<T> attempt(const std::function<T()>& work)
{
    try {
        return {work(), {}};
    } catch (const SQLiteBloatError& e) {
        return {std::nullopt, e.description()};
    } catch (const SQLiteError& e) {
        return {std::nullopt, e.description()};
    } catch (const std::exception& e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
}

} // namespace

SQLiteBloatSession::SQLiteBloatSession(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {}

void SQLiteBloatSession::begin()
{
    working_ = true;
    error_.reset();
    emit changed();
}

void SQLiteBloatSession::fail(QString error)
{
    error_ = std::move(error);
    working_ = false;
    emit changed();
    emit workFinished();
}

void SQLiteBloatSession::loadReport()
{
    begin();
    const QString path = path_;
    run_.start<Attempted<SQLiteBloatReport>>(
        this,
        [path](std::stop_token) {
            return attempt<SQLiteBloatReport>([&] { return SQLiteBloatInspector::inspect(path, 10); });
        },
        [this](Attempted<SQLiteBloatReport> outcome) {
            if (!outcome.value) {
                fail(outcome.error);
                return;
            }
            report_ = std::move(outcome.value);
            working_ = false;
            emit changed();
            emit workFinished();
        });
}

void SQLiteBloatSession::runVacuum()
{
    // The owner list dates from the last report and may be stale; safeVacuum checks the owners
    // again itself.
    if (working_ || !report_ || !report_->owningAppsRunning.isEmpty()) {
        return;
    }
    begin();
    const QString path = path_;
    // The compaction has no token: once begun it runs to its end.
    run_.start<Attempted<SQLiteVacuumResult>>(
        this,
        [path](std::stop_token) {
            return attempt<SQLiteVacuumResult>([&] { return SQLiteBloatInspector::safeVacuum(path); });
        },
        [this](Attempted<SQLiteVacuumResult> outcome) {
            if (!outcome.value) {
                fail(outcome.error);
                return;
            }
            vacuum_ = std::move(outcome.value);
            // vacuum_ is already set here, so the changed signal from begin() shows the result
            // while working_ stays true.
            loadReport();
        });
}

} // namespace qv
