#pragma once
// The window's shell: the tab shown, the sheets asked for, the theme and the
// search field's focus requests. Written by AppState's operations (which add
// the tab-change handling and store the theme); views read it and connect to
// the signal of what they show.
//
// GUI thread only. Every setter stores the value and emits its own signal,
// then changed(), for an observer of the whole part.

#include "core/state/AppTab.hpp"

#include <QObject>
#include <QString>

#include <optional>

namespace qv {

// The sheets the shell shows while their flag is up.
enum class ShellSheet {
    simulatorStorage,
    snapshotInventory,
    scanExport,
    archive,
    recommendationManager,
    storageExplanation,
};

class ShellState : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::AppTab tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(int searchFocusRequest READ searchFocusRequest NOTIFY searchFocusRequestChanged)
    Q_PROPERTY(QString themeID READ themeID NOTIFY themeIDChanged)
    Q_PROPERTY(bool inspectorVisible READ inspectorVisible NOTIFY inspectorVisibleChanged)
    Q_PROPERTY(bool showSimulatorStorage READ showSimulatorStorage NOTIFY showSimulatorStorageChanged)
    Q_PROPERTY(bool showSnapshotInventory READ showSnapshotInventory NOTIFY showSnapshotInventoryChanged)
    Q_PROPERTY(bool showScanExport READ showScanExport NOTIFY showScanExportChanged)
    Q_PROPERTY(bool showArchive READ showArchive NOTIFY showArchiveChanged)
    Q_PROPERTY(bool showRecommendationManager READ showRecommendationManager NOTIFY showRecommendationManagerChanged)
    Q_PROPERTY(bool showStorageExplanation READ showStorageExplanation NOTIFY showStorageExplanationChanged)
    Q_PROPERTY(bool needsFullDiskAccess READ needsFullDiskAccess NOTIFY needsFullDiskAccessChanged)

public:
    explicit ShellState(QObject* parent = nullptr) : QObject(parent) {}

    AppTab tab() const { return tab_; }
    void setTab(AppTab value);
    int searchFocusRequest() const { return searchFocusRequest_; }
    void setSearchFocusRequest(int value);
    // The chosen theme's id (AppState::setThemeID also stores it).
    QString themeID() const { return themeID_; }
    void setThemeID(QString value);
    bool inspectorVisible() const { return inspectorVisible_; }
    void setInspectorVisible(bool value);
    bool showSimulatorStorage() const { return showSimulatorStorage_; }
    void setShowSimulatorStorage(bool value);
    bool showSnapshotInventory() const { return showSnapshotInventory_; }
    void setShowSnapshotInventory(bool value);
    bool showScanExport() const { return showScanExport_; }
    void setShowScanExport(bool value);
    bool showArchive() const { return showArchive_; }
    void setShowArchive(bool value);
    bool showRecommendationManager() const { return showRecommendationManager_; }
    void setShowRecommendationManager(bool value);
    bool showStorageExplanation() const { return showStorageExplanation_; }
    void setShowStorageExplanation(bool value);
    // The flag of the sheet.
    bool isShown(ShellSheet sheet) const;
    void setShown(ShellSheet sheet, bool value);
    bool needsFullDiskAccess() const { return needsFullDiskAccess_; }
    void setNeedsFullDiskAccess(bool value);
    // The cleanup session whose results sheet is shown; the shell clears it
    // when the sheet closes.

signals:
    // After every change below.
    void changed();

    void tabChanged();
    void searchFocusRequestChanged();
    void themeIDChanged();
    void inspectorVisibleChanged();
    void showSimulatorStorageChanged();
    void showSnapshotInventoryChanged();
    void showScanExportChanged();
    void showArchiveChanged();
    void showRecommendationManagerChanged();
    void showStorageExplanationChanged();
    void needsFullDiskAccessChanged();

private:
    AppTab tab_ = AppTab::home;
    int searchFocusRequest_ = 0;
    QString themeID_;
    bool inspectorVisible_ = true;
    bool showSimulatorStorage_ = false;
    bool showSnapshotInventory_ = false;
    bool showScanExport_ = false;
    bool showArchive_ = false;
    bool showRecommendationManager_ = false;
    bool showStorageExplanation_ = false;
    bool needsFullDiskAccess_ = false;
};

} // namespace qv
