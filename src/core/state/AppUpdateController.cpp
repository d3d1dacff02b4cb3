/*
 * Passes update requests down to the updater and turns its signals into cached values and change
 * notices for the interface. The guard sits in a delegate that the updater consults, so
 * requestCheck does not test it.
 */
#include "core/state/AppUpdateController.hpp"

namespace qv {

void UpdateCheckDelegate::mayPerformUpdateCheck() const
{
    // An empty function refuses just as a false answer does.
    if (!canProceed || !canProceed()) {
        throw UpdateCheckRefusal();
    }
}

void UnconfiguredUpdater::setAutomaticallyChecksForUpdates(bool on)
{
    automatic_ = on;
    emit automaticallyChecksForUpdatesChanged(on);
}

void UnconfiguredUpdater::checkForUpdates()
{
    try {
        if (delegate_) {
            delegate_->mayPerformUpdateCheck();
        }
    } catch (const UpdateCheckRefusal& refusal) {
        // A refusal travels by the same signal as a result, so it becomes the last check message.
        emit checkFinished(refusal.localizedDescription());
        return;
    }
    emit checkFinished(QString::fromLatin1(kNoSourceMessage));
}

AppUpdateController::AppUpdateController(std::unique_ptr<Updater> updater, QObject* parent)
    : QObject(parent), updater_(updater ? std::move(updater) : std::make_unique<UnconfiguredUpdater>())
{
    // The updater keeps this address, so setCheckGuard can change the guard later without setting
    // the delegate again.
    updater_->setDelegate(&delegate_);
    updater_->clearFeedURLFromUserDefaults();
    canCheck_ = updater_->canCheckForUpdates();
    automaticallyChecks_ = updater_->automaticallyChecksForUpdates();
    connect(updater_.get(), &Updater::canCheckForUpdatesChanged, this, [this](bool value) {
        canCheck_ = value;
        emit canCheckChanged();
    });
    connect(updater_.get(), &Updater::automaticallyChecksForUpdatesChanged, this, [this](bool value) {
        automaticallyChecks_ = value;
        emit automaticallyChecksChanged();
    });
    connect(updater_.get(), &Updater::checkFinished, this, [this](const QString& message) {
        lastCheckMessage_ = message;
        emit lastCheckMessageChanged();
    });
}

AppUpdateController::~AppUpdateController() = default;

void AppUpdateController::startIfNeeded()
{
    if (started_) {
        return;
    }
    // Set before the call, so a nested call during start does nothing.
    started_ = true;
    updater_->start();
}

void AppUpdateController::setCheckGuard(std::function<bool()> canProceed)
{
    delegate_.canProceed = std::move(canProceed);
}

void AppUpdateController::requestCheck() { updater_->checkForUpdates(); }

// The cached value follows when the updater announces the change.
void AppUpdateController::setAutomaticChecks(bool on) { updater_->setAutomaticallyChecksForUpdates(on); }

} // namespace qv
