/*
 * Maps each screen to its stored string and back.
 */
#include "core/state/AppTab.hpp"

namespace qv::AppTabs {

QString rawValue(AppTab tab)
{
    switch (tab) {
    case AppTab::home: return QStringLiteral("home");
    case AppTab::scan: return QStringLiteral("scan");
    case AppTab::developer: return QStringLiteral("developer");
    case AppTab::search: return QStringLiteral("search");
    case AppTab::duplicates: return QStringLiteral("duplicates");
    case AppTab::apps: return QStringLiteral("apps");
    case AppTab::monitor: return QStringLiteral("monitor");
    case AppTab::snapshots: return QStringLiteral("snapshots");
    }
    // Reached just for a value outside the enum.
    return {};
}

std::optional<AppTab> fromRawValue(const QString& raw)
{
    // Searches through rawValue, so both directions share one table; a new screen must be added to
    // the switch and to all.
    for (AppTab tab : all) {
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

} // namespace qv::AppTabs
