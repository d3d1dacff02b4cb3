#pragma once
// Small painting helpers shared by the controls.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace qv::Drawing {

// A rounded rectangle whose radius is limited to half the shorter side, so a
// radius of 999 makes a capsule.
QPainterPath roundedRect(const QRectF& rect, qreal radius);

// Fills the shape and strokes a 1-point outline inside its edge (the outline
// never enlarges the shape). A transparent colour skips that layer.
void fillAndOutline(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& outline,
                    qreal lineWidth = 1.0);

// The colour at an opacity multiplied onto its own alpha.
QColor withOpacity(QColor color, qreal opacity);

// The ring a control draws around itself while it has keyboard focus: the
// accent colour stroked inside the rectangle's edge, in every theme.
void focusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& accent, qreal lineWidth = 2.0);

// A text broken into the lines it takes at that width in that font: at its
// spaces, each line without its trailing space (a word wider than the width
// keeps a line of its own). For texts painted over several lines.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width);

} // namespace qv::Drawing
