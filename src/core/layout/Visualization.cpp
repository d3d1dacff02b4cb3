/*
 * Translates chart kinds to their stored strings and back; the way back searches the forward
 * mapping, so each string is written only once.
 */
#include "core/layout/Visualization.hpp"

namespace qv::Visualizations {

QString rawValue(Visualization visualization)
{
    switch (visualization) {
    case Visualization::treemap: return QStringLiteral("treemap");
    case Visualization::folders: return QStringLiteral("folders");
    case Visualization::sunburst: return QStringLiteral("sunburst");
    case Visualization::flame: return QStringLiteral("flame");
    case Visualization::bubbles: return QStringLiteral("bubbles");
    case Visualization::mindMap: return QStringLiteral("mindMap");
    case Visualization::topSizes: return QStringLiteral("topSizes");
    case Visualization::ageMap: return QStringLiteral("ageMap");
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new kind is not handled.
    return {};
}

std::optional<Visualization> fromRawValue(const QString& raw)
{
    for (Visualization v : all) {
        if (rawValue(v) == raw) {
            return v;
        }
    }
    return std::nullopt;
}

} // namespace qv::Visualizations
