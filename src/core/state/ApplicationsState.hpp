#pragma once
// The Applications screen's data: the installed applications, the leftovers
// of removed ones and the application chosen. Written by AppState's
// application operations.
//
// GUI thread only. Every setter stores the value and emits its own signal,
// then changed(), for an observer of the whole part.

#include "core/apps/InstalledApp.hpp"
#include "core/apps/OrphanGroup.hpp"

#include <QObject>

#include <optional>
#include <vector>

namespace qv {

class ApplicationsState : public QObject {
    Q_OBJECT

public:
    explicit ApplicationsState(QObject* parent = nullptr) : QObject(parent) {}

    const std::vector<InstalledApp>& apps() const { return apps_; }
    void setApps(std::vector<InstalledApp> value);
    bool isLoadingApps() const { return isLoadingApps_; }
    void setIsLoadingApps(bool value);
    const std::vector<OrphanGroup>& orphans() const { return orphans_; }
    void setOrphans(std::vector<OrphanGroup> value);
    bool isFindingOrphans() const { return isFindingOrphans_; }
    void setIsFindingOrphans(bool value);
    // The application chosen on the Applications screen.
    const std::optional<InstalledApp>& selectedApp() const { return selectedApp_; }
    void setSelectedApp(std::optional<InstalledApp> value);

signals:
    // After every change below.
    void changed();

    void appsChanged();
    void isLoadingAppsChanged();
    void orphansChanged();
    void isFindingOrphansChanged();
    void selectedAppChanged();

private:
    std::vector<InstalledApp> apps_;
    bool isLoadingApps_ = false;
    std::vector<OrphanGroup> orphans_;
    bool isFindingOrphans_ = false;
    std::optional<InstalledApp> selectedApp_;
};

} // namespace qv
