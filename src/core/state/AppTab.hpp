#pragma once
// The main window's screens. Raw values are stable: stores write them.

#include <QString>

#include <array>
#include <optional>

namespace qv {

enum class AppTab { home, scan, developer, search, duplicates, apps, monitor, snapshots };

namespace AppTabs {
// Every case, in display order.
inline constexpr std::array<AppTab, 8> all{AppTab::home,       AppTab::scan, AppTab::developer, AppTab::search,
                                           AppTab::duplicates, AppTab::apps, AppTab::monitor,   AppTab::snapshots};
QString rawValue(AppTab tab);
// Exact match, case included; any other string gives none.
std::optional<AppTab> fromRawValue(const QString& raw);
} // namespace AppTabs

} // namespace qv
