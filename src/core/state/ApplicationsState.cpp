/*
 * Passes new values of the applications data to publishPart, along with the field that holds each
 * and the signal that belongs to it, so that storing and announcing follow one path.
 */
#include "core/state/ApplicationsState.hpp"

#include "core/state/ModelPart.hpp"

namespace qv {

void ApplicationsState::setApps(std::vector<InstalledApp> value)
{
    publishPart(this, apps_, std::move(value), &ApplicationsState::appsChanged);
}

void ApplicationsState::setIsLoadingApps(bool value)
{
    // Moving a bool is a plain copy; for the vectors it hands over the buffer.
    publishPart(this, isLoadingApps_, std::move(value), &ApplicationsState::isLoadingAppsChanged);
}

void ApplicationsState::setOrphans(std::vector<OrphanGroup> value)
{
    publishPart(this, orphans_, std::move(value), &ApplicationsState::orphansChanged);
}

void ApplicationsState::setIsFindingOrphans(bool value)
{
    publishPart(this, isFindingOrphans_, std::move(value), &ApplicationsState::isFindingOrphansChanged);
}

void ApplicationsState::setSelectedApp(std::optional<InstalledApp> value)
{
    publishPart(this, selectedApp_, std::move(value), &ApplicationsState::selectedAppChanged);
}

} // namespace qv
