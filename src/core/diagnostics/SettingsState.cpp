/*
 * Runs the settings window's three actions and reports each change by signal. A storage refresh
 * fetches a loader on this object's thread, runs it in the pool and comes back through
 * finishRefresh(), where a generation number decides whether the outcome still counts. Index
 * removal ends with such a refresh and stays marked as busy until that refresh is over. The
 * command line tool methods run synchronously and share one status line.
 */
#include "core/diagnostics/SettingsState.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/agent/CLIIntegrationService.hpp"
#include "core/foundation/FileError.hpp"
#include "core/foundation/PoolTask.hpp"
#include "core/foundation/Formatters.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace qv {

SettingsState::SettingsState(StorageLoaderSource loader, Maintenance maintenance, QString appDirectory, QString linkPath,
                             QObject* parent)
    : QObject(parent), loader_(std::move(loader)), maintenance_(std::move(maintenance)),
      appDirectory_(std::move(appDirectory)), linkPath_(std::move(linkPath))
{
    // Reads the members, since the parameters have been moved from by now. Afterwards only
    // installCLI() changes this flag, so a link altered elsewhere is not noticed.
    cliInstalled_ =
        CLIIntegrationService::isInstalled(linkPath_, CLIIntegrationService::bundledCLIPath(appDirectory_));
}

// The old figures stay readable while the new ones are measured; only the old error is cleared.
void SettingsState::refreshStorageHealth()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (refreshing_) {
        return;
    }
    refreshing_ = true;
    storageHealthError_.reset();
    const quint64 generation = ++generation_;
    emit storageChanged();
    // The task captures this function and not the object, so nothing on the pool thread touches
    // members.
    StorageLoader loader = loader_();
    // Carries either figures or an error text, so a failed measurement reaches finishRefresh() as
    // a value.
    struct Outcome {
        std::optional<ScanIndex::StorageHealth> health;
        std::optional<QString> error;
    };
    whenFinished<Outcome>(
        this, pool_,
        [loader] {
            Outcome outcome;
            try {
                outcome.health = loader();
            } catch (const FileError& e) {
                outcome.error = e.description();
            } catch (const std::exception& e) {
                outcome.error = QString::fromUtf8(e.what());
            }
            return outcome;
        },
        [this, generation](Outcome outcome) { finishRefresh(generation, outcome.health, outcome.error); });
}

// Makes the running refresh outdated: started as generation 1, it finds 2 on its return and its
// outcome is dropped. refreshing_ stays set until then, so a new refresh requested meanwhile is
// ignored.
void SettingsState::discardPendingRefresh()
{
    if (refreshing_) {
        ++generation_;
    }
}

void SettingsState::finishRefresh(quint64 generation, std::optional<ScanIndex::StorageHealth> health,
                                  std::optional<QString> error)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A failure leaves the earlier figures and their time in place beside the error.
    if (generation == generation_) {
        if (health) {
            storageHealth_ = health;
            refreshedAt_ = QDateTime::currentDateTime();
        } else {
            storageHealthError_ = "Could not refresh storage usage. Try again. " + error.value_or(QString());
        }
    }
    // Cleared for a discarded outcome too; otherwise no later refresh could start.
    refreshing_ = false;
    emit storageChanged();
    // Ends the removal that waited for this refresh, even if the measurement failed or was
    // discarded.
    if (maintenanceWaitsForRefresh_) {
        maintenanceWaitsForRefresh_ = false;
        maintaining_ = false;
        emit maintenanceChanged();
    }
}

QString SettingsState::maintenanceText(const ScanIndexCleanup::CleanupResult& r)
{
    return "Removed " + QString::number(r.removedIndexes) + " unused indexes ("
           + ByteFormat::string(r.reclaimedBytes) + "). " + QString::number(r.skippedIndexes) + " kept; "
           + QString::number(r.failures) + " could not be removed.";
}

void SettingsState::removeUnusedIndexes()
{
    if (maintaining_) {
        return;
    }
    maintaining_ = true;
    emit maintenanceChanged();
    // The answer may arrive after this object is gone, so the callback holds a guarded pointer and
    // checks it first.
    QPointer<SettingsState> self(this);
    maintenance_([self](std::optional<ScanIndexCleanup::CleanupResult> result, std::optional<QString> error) {
        if (!self) {
            return;
        }
        self->maintenanceMessage_ =
            result ? maintenanceText(*result)
                   : "Index maintenance could not complete. Saved history has been kept. " + error.value_or(QString());
        emit self->maintenanceChanged();
        // The closing remeasure; when one already runs, its figures serve.
        if (self->refreshing_) {
            self->maintaining_ = false;
            emit self->maintenanceChanged();
            return;
        }
        // maintaining_ stays true until finishRefresh() sees this flag, which blocks a second
        // removal during the closing measurement.
        self->maintenanceWaitsForRefresh_ = true;
        self->refreshStorageHealth();
    });
}

void SettingsState::installCLI()
{
    try {
        const QString link =
            CLIIntegrationService::installSymlink(CLIIntegrationService::bundledCLIPath(appDirectory_), linkPath_);
        // Reached only if installSymlink() did not throw. On failure the flag keeps its earlier
        // value and the status line shows the error.
        cliInstalled_ = true;
        cliStatusMessage_ = "Installed at " + FileNameCodec::displayable(link) + ". Ensure ~/.local/bin is in your PATH.";
    } catch (const CLIIntegrationError& e) {
        cliStatusMessage_ = e.errorDescription();
    } catch (const FileError& e) {
        cliStatusMessage_ = e.description();
    }
    emit cliChanged();
}

// Only returns the text: the caller has to put it on the clipboard, though the status line already
// says it was copied.
QString SettingsState::copyMCPJSON()
{
    const QString text =
        CLIIntegrationService::mcpJSONSnippet(CLIIntegrationService::defaultCommandPath(appDirectory_, linkPath_));
    cliStatusMessage_ = QStringLiteral("Copied MCP server JSON config to clipboard.");
    emit cliChanged();
    return text;
}

QString SettingsState::copyClaudeCommand()
{
    const QString text = CLIIntegrationService::claudeCommandSnippet(
        CLIIntegrationService::defaultCommandPath(appDirectory_, linkPath_));
    cliStatusMessage_ = QStringLiteral("Copied `claude mcp add` command to clipboard.");
    emit cliChanged();
    return text;
}

} // namespace qv
