#pragma once
// The display texts of each chart kind: title, symbol name and one-line
// description. Pure; any thread.

#include "core/layout/Visualization.hpp"

#include <QString>

namespace qv::VisualizationText {

QString title(Visualization kind);
QString systemImage(Visualization kind);
QString description(Visualization kind);

} // namespace qv::VisualizationText
