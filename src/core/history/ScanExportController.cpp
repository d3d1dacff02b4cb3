/*
 * Runs one export at a time on a worker pool and turns its outcome into a message and signals for
 * its owner. start() copies the scan and the options into the task, so the worker shares only the
 * atomic row counter and the stop state with this object. A timer polls the counter, and the
 * outcome comes back through finish(). cancel() merely asks for a stop; the controller stays busy
 * until finish() has run.
 */
#include "core/history/ScanExportController.hpp"

#include "core/foundation/Formatters.hpp"
#include "core/foundation/Cancellation.hpp"
#include "core/foundation/ErrorText.hpp"
#include "core/foundation/PoolTask.hpp"

#include <QLocale>
#include <QMetaObject>
#include <QTimer>

namespace qv {

ScanExportController::ScanExportController(ScanResult scan, QObject* parent)
    : QObject(parent), scan_(std::move(scan)), progress_(std::make_shared<std::atomic<qint64>>(0))
{
    worker_.setMaxThreadCount(1);
}

ScanExportController::~ScanExportController()
{
    // The stop comes before the wait, which could otherwise last for the rest of the export.
    stop_.request_stop();
    worker_.waitForDone();
    // Still working means finish() has not run, so the ended hook is called here to match the
    // earlier began call.
    if (working_ && ended_) {
        ended_(operation_);
    }
}

void ScanExportController::setOperationHooks(OperationHook began, OperationHook ended)
{
    began_ = std::move(began);
    ended_ = std::move(ended);
}

QString ScanExportController::successMessage(const ScanExportReport& report)
{
    QString text = QStringLiteral("Saved ") +
                   CountFormat::counted(report.rows, QStringLiteral("record"), QStringLiteral("records")) +
                   QLatin1Char('.');
    if (report.truncated) {
        text += QStringLiteral(" Row limit reached; export is partial.");
    }
    return text;
}

QString ScanExportController::cancelledMessage()
{
    return QStringLiteral("Export cancelled. No partial export was saved.");
}

QString ScanExportController::failureMessage(const QString& description)
{
    return QStringLiteral("Export could not be saved: ") + description;
}

void ScanExportController::start(const QString& destination, ScanExport::Format format)
{
    // A second start during an export is ignored, without a message or signal.
    if (working_) {
        return;
    }
    operation_ = QUuid::createUuid();
    if (began_) {
        began_(operation_);
    }
    working_ = true;
    rowsWritten_ = 0;
    message_.reset();
    // A stop source that was once triggered stays so; reusing it would end the next export at its
    // first piece.
    stop_ = std::stop_source();
    progress_->store(0);
    emit changed();

    // Progress is read on a timer so the worker never floods the event loop.
    auto* ticker = new QTimer(this);
    ticker->setInterval(200);
    connect(ticker, &QTimer::timeout, this, [this] {
        if (rowsWritten_ != progress_->load()) {
            rowsWritten_ = progress_->load();
            emit changed();
        }
    });
    // Each start makes its own timer, and finished() disposes of it.
    connect(this, &ScanExportController::finished, ticker, &QObject::deleteLater);
    ticker->start();

    ScanExport::Options options;
    options.stop = stop_.get_token();
    options.byteCap = byteCap_;
    // Captures the shared counter and not this object, so the callback keeps alive what it writes
    // to.
    options.progress = [progress = progress_](qint64 rows) { progress->store(rows); };
    struct Outcome {
        std::optional<ScanExportReport> report;
        bool cancelled = false;
        QString failure;
    };
    whenFinished<Outcome>(
        this, worker_,
        [scan = scan_, destination, format, options] {
            Outcome outcome;
            try {
                outcome.report = ScanExport::write(scan, destination, format, ScanExport::kSheetRowLimit, options);
            } catch (const CancellationError&) {
                outcome.cancelled = true;
            } catch (...) {
                // Errors become text inside the task, so no exception leaves the worker function.
                outcome.failure = errorText(std::current_exception());
            }
            return outcome;
        },
        [this](Outcome outcome) { finish(outcome.report, outcome.cancelled, outcome.failure); });
}

void ScanExportController::cancel()
{
    if (working_) {
        stop_.request_stop();
    }
}

void ScanExportController::finish(std::optional<ScanExportReport> report, bool cancelled, const QString& failure)
{
    // A report wins over a cancel request: a stop that arrives too late still ends in "Saved".
    if (report) {
        message_ = successMessage(*report);
        // Progress comes only every 16,384 records, so the exact total is set here.
        rowsWritten_ = report->rows;
    } else if (cancelled) {
        message_ = cancelledMessage();
    } else {
        message_ = failureMessage(failure);
    }
    // Cleared before the hook and the signals, so whatever they call finds the controller idle.
    working_ = false;
    if (ended_) {
        ended_(operation_);
    }
    emit finished();
    emit changed();
}

} // namespace qv
