#pragma once
// The explorer's charts. Raw values are stable: stores write them.

#include <QString>

#include <array>
#include <optional>

namespace qv {

enum class Visualization { treemap, folders, sunburst, flame, bubbles, mindMap, topSizes, ageMap };

namespace Visualizations {
// Every case, in display order.
inline constexpr std::array<Visualization, 8> all{
    Visualization::treemap, Visualization::folders, Visualization::sunburst, Visualization::flame,
    Visualization::bubbles, Visualization::mindMap, Visualization::topSizes, Visualization::ageMap};
QString rawValue(Visualization visualization);
// Exact match, case included; any other string gives none.
std::optional<Visualization> fromRawValue(const QString& raw);
} // namespace Visualizations

} // namespace qv
