#pragma once
// Self-update: the updater behind "Check for Updates…" and the guard that
// refuses a check while work is in progress.
//
// The controller wraps an Updater (the update mechanism), starts it once,
// republishes whether a check can start now and whether automatic checks are
// on, and installs an UpdateCheckDelegate that the updater asks before every
// check. Until the application installs its guard (the main window's first
// appearance) every check is refused.
//
// Linux has no update framework here: the default updater never downloads
// or runs anything, and answers every permitted check with "No update source
// is configured." Main thread only.

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

// A refused update check: domain "com.quorvane.update", code 1.
class UpdateCheckRefusal : public std::exception {
public:
    static constexpr const char* kDomain = "com.quorvane.update";
    static constexpr int kCode = 1;
    static constexpr const char* kDescription =
        "Finish your scan, copy, export or cleanup and review queue before checking for updates.";

    QString domain() const { return QString::fromLatin1(kDomain); }
    int code() const { return kCode; }
    QString localizedDescription() const { return QString::fromUtf8(kDescription); }
    const char* what() const noexcept override { return kDescription; }
};

// Asked by the updater before every check, user-initiated or automatic.
class UpdateCheckDelegate {
public:
    // Refuses every check until a guard is installed.
    std::function<bool()> canProceed = [] { return false; };
    // Returns when the check may run; throws UpdateCheckRefusal otherwise.
    void mayPerformUpdateCheck() const;
};

// The update mechanism. Values change only through the setters, and every
// change is announced.
class Updater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Updater() override = default;

    virtual void start() = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    // A user-initiated check; the updater asks the delegate first.
    virtual void checkForUpdates() = 0;
    // Removes any feed address kept in the user defaults.
    virtual void clearFeedURLFromUserDefaults() = 0;
    void setDelegate(const UpdateCheckDelegate* delegate) { delegate_ = delegate; }

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesChanged(bool on);
    // What the updater has to tell the user after a check.
    void checkFinished(const QString& message);

protected:
    const UpdateCheckDelegate* delegate_ = nullptr;
};

// The Linux stand-in: no update source, nothing downloaded or run.
class UnconfiguredUpdater : public Updater {
    Q_OBJECT
public:
    static constexpr const char* kNoSourceMessage = "No update source is configured.";

    using Updater::Updater;
    void start() override { started_ = true; }
    bool isStarted() const { return started_; }
    bool canCheckForUpdates() const override { return true; }
    bool automaticallyChecksForUpdates() const override { return automatic_; }
    void setAutomaticallyChecksForUpdates(bool on) override;
    void checkForUpdates() override;
    void clearFeedURLFromUserDefaults() override {}

private:
    bool started_ = false;
    bool automatic_ = false; // nothing to check without a source
};

class AppUpdateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
    Q_PROPERTY(bool automaticallyChecks READ automaticallyChecks NOTIFY automaticallyChecksChanged)
public:
    // The controller over the given updater (default: the stand-in); the
    // updater is not started here.
    explicit AppUpdateController(std::unique_ptr<Updater> updater = nullptr, QObject* parent = nullptr);
    ~AppUpdateController() override;

    bool canCheck() const { return canCheck_; }
    bool automaticallyChecks() const { return automaticallyChecks_; }
    // The updater's answer to the last check (a refusal's description, or
    // what it found); none before the first check.
    const std::optional<QString>& lastCheckMessage() const { return lastCheckMessage_; }

    // Starts the updater the first time; later calls do nothing.
    void startIfNeeded();
    // The question asked before every check (the application passes
    // AppState::canSafelyRestart).
    void setCheckGuard(std::function<bool()> canProceed);
    void requestCheck();
    void setAutomaticChecks(bool on);

    Updater& updater() const { return *updater_; }

signals:
    void canCheckChanged();
    void automaticallyChecksChanged();
    void lastCheckMessageChanged();

private:
    bool canCheck_ = false;
    bool automaticallyChecks_ = true;
    std::unique_ptr<Updater> updater_;
    UpdateCheckDelegate delegate_;
    bool started_ = false;
    std::optional<QString> lastCheckMessage_;
};

} // namespace qv
