/*
 * Holds the fixed wording for each chart kind in three parallel switches, one per text, with no
 * state between them. A new kind needs a case in each of the three, or it shows up with an empty
 * string.
 */
#include "core/layout/VisualizationText.hpp"

namespace qv::VisualizationText {

QString title(Visualization kind)
{
    switch (kind) {
    case Visualization::treemap: return QStringLiteral("Treemap");
    case Visualization::folders: return QStringLiteral("Folders");
    case Visualization::sunburst: return QStringLiteral("Sunburst");
    case Visualization::flame: return QStringLiteral("Flame");
    case Visualization::bubbles: return QStringLiteral("Bubbles");
    case Visualization::mindMap: return QStringLiteral("Mind Map");
    // The shown title differs from the raw value "topSizes", so a title cannot serve as a stored
    // key or be turned back into a kind with fromRawValue.
    case Visualization::topSizes: return QStringLiteral("Ranked Items");
    case Visualization::ageMap: return QStringLiteral("Age Map");
    }
    return {};
}

// Gives the name of a symbol, not a text for the reader, so it must keep its exact spelling, dots
// included.
QString systemImage(Visualization kind)
{
    switch (kind) {
    case Visualization::treemap: return QStringLiteral("square.grid.3x3.fill");
    case Visualization::folders: return QStringLiteral("folder");
    case Visualization::sunburst: return QStringLiteral("circle.circle");
    case Visualization::flame: return QStringLiteral("flame");
    case Visualization::bubbles: return QStringLiteral("circle.hexagongrid.fill");
    case Visualization::mindMap: return QStringLiteral("point.3.connected.trianglepath.dotted");
    case Visualization::topSizes: return QStringLiteral("chart.bar.xaxis");
    case Visualization::ageMap: return QStringLiteral("calendar");
    }
    // As in the other two functions, only a value outside the enum gets here, and the empty string
    // is the answer.
    return {};
}

QString description(Visualization kind)
{
    switch (kind) {
    case Visualization::treemap: return QStringLiteral("Every file as a rectangle, sized by bytes");
    case Visualization::folders: return QStringLiteral("Browse folder by folder, sized as you go");
    case Visualization::sunburst: return QStringLiteral("Rings radiating out from the scan root");
    case Visualization::flame: return QStringLiteral("Depth top to bottom, size left to right");
    case Visualization::bubbles: return QStringLiteral("Nested bubbles, one per folder");
    case Visualization::mindMap: return QStringLiteral("Branches from the root, sized by weight");
    case Visualization::topSizes: return QStringLiteral("The biggest items, ranked");
    case Visualization::ageMap: return QStringLiteral("Where your bytes sit on a timeline");
    }
    return {};
}

} // namespace qv::VisualizationText
