#pragma once
// The settings screen: "Settings" and five cards in one scrolling column:
// Appearance (theme picker), App updates, Privacy (support report, network
// statement, local crash reports), Scan storage (index figures, refresh,
// removal of unused indexes, saved scans) and CLI & AI Agents (MCP).
//
// It reads the model and the update controller, keeps the cards' shared
// state in a SettingsState it owns, and remeasures storage each time it is
// shown (a measurement still running when it is hidden is ignored). GUI
// thread.

#include "ui/theme/Theme.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qv {

class AppState;
class AppUpdateController;
class SettingsState;
class StatRow;

class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(AppState& state, AppUpdateController& updates, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsState& settings() const { return *settings_; }
    // Opens the saved-scan manager; the view remeasures when it closes.
    std::function<void(std::function<void()> closed)> openScanHistory;
    // Puts text on the clipboard (default: the application clipboard).
    std::function<void(const QString&)> writeClipboard;

    // The support-report sheet, for tests: opened by "Preview support report…".
    QWidget* supportReportSheet() const { return supportSheet_; }
    void openSupportReport();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* appearanceCard();
    QWidget* updatesCard();
    QWidget* privacyCard();
    QWidget* storageCard();
    QWidget* cliCard();
    QLabel* text(const QString& text, const QFont& font, QColor Theme::*color);
    void updateThemeButtons();
    void updateStorage();
    void updateMaintenance();
    void updateCLI();
    void updateUpdates();
    void updateCrashLogs();

    AppState& state_;
    AppUpdateController& updates_;
    SettingsState* settings_;

    std::vector<QAbstractButton*> themeButtons_;

    QCheckBox* autoUpdates_ = nullptr;
    QPushButton* checkUpdates_ = nullptr;
    QLabel* updateMessage_ = nullptr;
    QCheckBox* crashReports_ = nullptr;
    QPushButton* showCrashLogs_ = nullptr;

    QWidget* figures_ = nullptr;
    StatRow* indexStorage_ = nullptr;
    QProgressBar* indexBar_ = nullptr;
    StatRow* headroom_ = nullptr;
    StatRow* diskFree_ = nullptr;
    QLabel* reserveNote_ = nullptr;
    QLabel* storageError_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QWidget* spinner_ = nullptr;
    QLabel* refreshedAt_ = nullptr;
    QPushButton* removeIndexes_ = nullptr;
    QLabel* waitForScan_ = nullptr;
    QLabel* maintenanceMessage_ = nullptr;
    QPushButton* manageScans_ = nullptr;

    StatRow* cliRow_ = nullptr;
    QPushButton* installCLI_ = nullptr;
    QLabel* cliMessage_ = nullptr;

    QWidget* supportSheet_ = nullptr;
};

} // namespace qv
