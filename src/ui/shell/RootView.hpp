#pragma once
// The content of the main window: the top bar, an optional notice line, a
// hairline, and the sidebar beside the screen of the current tab; the
// application-level sheets and alerts; the "Checking scan storage…"
// indicator.
//
// What it shows comes from the model: a tab change makes the new tab's
// screen fresh; sheets open while their model flag is set and set it back
// when they close, then run their deferred step; the scan error alert,
// titled for what failed, shows the model's message and clears it when
// closed. Everything inside
// sees the accessible variant of the window's theme; the root's own hairline,
// notice and background, and the sheets that take the window's theme, use
// the theme exactly as the window set it. GUI thread only.

#include "ui/theme/Theme.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
#include <QMessageBox>
class QVBoxLayout;

namespace qv {

class AppState;
class FullDiskAccessSheet;
class QVSplitView;
class ScanStorageDialog;
class SheetPresenter;

class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(AppState& state, QWidget* parent = nullptr);
    ~RootView() override;

    // The theme the window scene hands down, unadjusted.
    void setSceneTheme(const Theme& theme);
    Theme sceneTheme() const { return sceneTheme_; }
    // The system's accessibility settings (increased contrast, reduced
    // transparency).
    void setAccessibility(bool increasedContrast, bool reduceTransparency);
    // The theme everything inside the root sees.
    Theme contentTheme() const;

    QWidget* tabScreen() const { return tabScreen_; }
    QString noticeText() const;
    bool isCheckingIndicatorShown() const;
    ScanStorageDialog* storageDialog() const;
    FullDiskAccessSheet* fullDiskAccessSheet() const;
    QMessageBox* scanFailedAlert() const { return scanFailedAlert_; }
    bool showScanHistory() const { return showScanHistory_; }

    // While a modal sheet or alert blocks the window, a veil in the page's
    // own colour covers the content, so nothing behind (the page title above
    // all) reads through beside or above the sheet.
    void setCoveredBySheet(bool covered);
    QWidget* sheetVeil() const { return veil_; }

signals:
    // "Open Settings" on the full-access sheet.
    void fullDiskAccessSettingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void showTab();
    void refreshNotice();
    void refreshCheckingIndicator();
    void refreshScanFailedAlert();
    void applyTheme();
    void placeCheckingIndicator();
    void dismissStorageSheet(std::function<void()> then);
    QDialog* makeStorageDialog(QWidget* parent);
    QDialog* makeFullDiskAccessSheet(QWidget* parent);

    AppState& state_;
    Theme sceneTheme_;
    bool increasedContrast_ = false;
    bool reduceTransparency_ = false;

    QVBoxLayout* column_;
    QLabel* notice_;
    QWidget* hairline_;
    QVSplitView* split_;
    QWidget* tabHost_;
    QVBoxLayout* tabLayout_;
    QPointer<QWidget> tabScreen_;
    int shownTab_ = -1;
    QWidget* cleanupBarHost_;
    QVBoxLayout* cleanupBarLayout_;
    QPointer<QWidget> cleanupBar_;
    QWidget* checking_;
    QWidget* veil_;

    bool showScanHistory_ = false;
    bool sidebarWidthChosen_ = false;
    std::function<void()> afterStorageDismissal_;
    std::vector<std::unique_ptr<SheetPresenter>> sheets_;
    SheetPresenter* storagePresenter_ = nullptr;
    SheetPresenter* fullDiskAccessPresenter_ = nullptr;
    SheetPresenter* scanHistoryPresenter_ = nullptr;
    QPointer<QMessageBox> scanFailedAlert_;
};

} // namespace qv
