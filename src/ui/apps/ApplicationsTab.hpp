#pragma once
// The Applications screen: the installed applications with their footprint
// (the app's own files plus the data it keeps in the home folder), a search
// by name, the selected app's detail with its uninstall review, and a banner
// over the list that sums up the leftovers of removed apps and opens their
// review.
//
// It owns no data: the list, the selection, the loading flags and the
// leftovers are the model's. It never starts a load by itself (the model
// loads the first time the tab opens); the refresh button reloads. GUI
// thread only.

#include "core/apps/InstalledApp.hpp"
#include "ui/managed/GuidedActionSheet.hpp"
#include "ui/theme/QueuedCall.hpp"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QVBoxLayout;

namespace qv {

class AppState;
struct OrphanGroup;

class ApplicationsTab : public QWidget {
    Q_OBJECT
public:
    explicit ApplicationsTab(AppState& state, QWidget* parent = nullptr);

    void setQuery(const QString& query);
    bool showingOrphans() const { return showingOrphans_; }
    void setShowingOrphans(bool showing);
    // The apps the list shows: those whose name holds the query (any case).
    std::vector<InstalledApp> filtered() const;

    // Texts of the screen.
    static QString bytes(qint64 count);
    static QString bannerSubtitle(int count, bool loading);
    static QString stageButtonText(int files);
    // The question asked before a package manager removes the app.
    static GuidedActionSheet::Confirmation uninstallConfirmation(const InstalledApp& app);

    // The list's Space (preview) and Return (reveal) keys; false when not handled.
    bool handleKey(int key);

    // The list row's roles besides the name (display) and icon.
    enum RowRole { rowSizeRole = Qt::UserRole + 1, rowCaptionRole };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildList();
    void rebuildDetail();
    void refreshBanner();
    void keepSelectionInFilter();
    QWidget* appDetail(const InstalledApp& app);
    QWidget* orphansDetail();
    QWidget* packageButton(const InstalledApp& app, QLabel* copied, QWidget* parent);

    AppState& state_;
    QString query_;
    bool showingOrphans_ = false;
    QLineEdit* search_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerSubtitle_ = nullptr;
    QLabel* bannerBytes_ = nullptr;
    QLabel* bannerChevron_ = nullptr;
    QWidget* bannerBusy_ = nullptr;
    QListWidget* list_ = nullptr;
    QVBoxLayout* detailLayout_ = nullptr;
    QueuedCall detailLater_{this, [this] { rebuildDetail(); }};
};

} // namespace qv
