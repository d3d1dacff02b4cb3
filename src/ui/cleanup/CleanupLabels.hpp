#pragma once
// The plain-text labels the cleanup sheets are built from. GUI thread only.

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace qv {

// A plain-text label in the font, word-wrapped unless wrap is false, in the
// colour given or else the palette's own text colour.
QLabel* plainLabel(const QString& text, const QFont& font, const std::optional<QColor>& color, QWidget* parent,
                   bool wrap = true);

} // namespace qv
