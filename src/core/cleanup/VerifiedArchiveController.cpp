/*
 * Runs at most one verified copy at a time on the controller's own pool and brings its outcome
 * back to the controller's thread. start() passes the engine its own copies of the chosen paths
 * and a stop token, apply() stores what comes back, and the operation id ties an outcome to its
 * run. The working flag guards the choices, start() and cancel(), so the state a run began with
 * stays fixed until apply() or the destructor ends it.
 */
#include "core/cleanup/VerifiedArchive.hpp"

#include "core/foundation/Formatters.hpp"
#include "core/foundation/PoolTask.hpp"

#include <QThread>

namespace qv {

VerifiedArchiveController::VerifiedArchiveController(QObject* parent)
    : VerifiedArchiveController(
          [](const QString& source, const QString& destination, std::stop_token stop) {
              return VerifiedArchive::copy(source, destination, true, stop);
          },
          parent)
{
}

VerifiedArchiveController::VerifiedArchiveController(Engine engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine))
{
}

VerifiedArchiveController::~VerifiedArchiveController()
{
    // The stop request comes before the wait, so a running copy can end early instead of being
    // waited out in full. If working_ is still set afterwards, apply() has not run, and the
    // operation that began_ opened must be ended here.
    stop_.request_stop();
    pool_.waitForDone();
    if (working_ && ended_) {
        ended_(operation_);
    }
}

void VerifiedArchiveController::setOperationHooks(OperationHook began, OperationHook ended)
{
    began_ = std::move(began);
    ended_ = std::move(ended);
}

void VerifiedArchiveController::chooseSource(const std::optional<QString>& path)
{
    if (working_) {
        return;
    }
    source_ = path;
    result_.reset();
    emit changed();
}

void VerifiedArchiveController::chooseDestination(const std::optional<QString>& folder)
{
    if (working_) {
        return;
    }
    destination_ = folder;
    result_.reset();
    emit changed();
}

void VerifiedArchiveController::start()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!canStart()) {
        return;
    }
    operation_ = QUuid::createUuid();
    if (began_) {
        began_(operation_);
    }
    working_ = true;
    cancelRequested_ = false;
    result_.reset();
    message_.reset();
    // A stop source stays stopped once asked, so each run needs a new one; reusing it after a
    // cancel would start the next copy already cancelled.
    stop_ = std::stop_source();
    emit changed();

    const QUuid operation = operation_;
    // A run that outlives the controller hands over nothing: the destructor
    // waits for the pool and ends the operation itself.
    whenFinished<Outcome>(
        this, pool_,
        [engine = engine_, source = *source_, destination = *destination_, stop = stop_.get_token()] {
            Outcome outcome;
            try {
                outcome.result = engine(source, destination, stop);
            } catch (...) {
                // The exception becomes text on the worker thread, so nothing is thrown out of the
                // pool task and a cancelled run arrives as an ordinary message.
                outcome.message = VerifiedArchive::describe(std::current_exception());
            }
            return outcome;
        },
        [this, operation](Outcome outcome) { apply(operation, std::move(outcome)); });
}

void VerifiedArchiveController::cancel()
{
    if (!working_) {
        return;
    }
    cancelRequested_ = true;
    stop_.request_stop();
    emit changed();
}

void VerifiedArchiveController::apply(const QUuid& operation, Outcome outcome)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Accepts only the outcome of the current run; a second delivery or one with another id
    // changes nothing and does not call ended_ again.
    if (!working_ || operation != operation_) {
        return;
    }
    result_ = std::move(outcome.result);
    if (!result_) {
        message_ = std::move(outcome.message);
    }
    // Cleared before the hook and the signals, so a slot that asks canStart() already sees the run
    // as over.
    working_ = false;
    cancelRequested_ = false;
    if (ended_) {
        ended_(operation);
    }
    emit changed();
    emit finished();
}

QString VerifiedArchiveController::resultText() const
{
    if (!result_) {
        return QString();
    }
    return QStringLiteral("Verified ") +
           CountFormat::counted(result_->files, QStringLiteral("file"), QStringLiteral("files"),
                                CountFormat::Digits::plain) +
           QStringLiteral(". Originals remain in place.");
}

} // namespace qv
