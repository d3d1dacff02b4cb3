#pragma once
// A small built-in set of monochrome symbols, looked up by the symbol names
// the screens use ("internaldrive", "house", "chevron.left", ...).
//
// Drawn symbols take the colour they are given, so controls can tint them
// with theme roles. A name without a drawing falls back to the desktop's
// icon theme (QIcon::fromTheme), and to a plain dot when that has none too.
// GUI thread only.

#include "ui/theme/Theme.hpp"

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>
#include <initializer_list>

class QAbstractButton;
class QLabel;
class QPainter;

namespace qv::Symbols {

// True when the set holds a drawing for the name.
bool has(const QString& name);

// Draws the symbol centred in rect, scaled to its smaller side, with a line
// weight (1 = regular, 0.75 = light, 1.25 = medium/semibold).
void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color, qreal weight = 1.0);

// How strongly a disabled button's symbol is drawn.
inline constexpr qreal kDisabledOpacity = 0.35;

// An icon of the symbol in one colour, for buttons and actions; on a disabled
// button it is drawn at kDisabledOpacity.
QIcon icon(const QString& name, const QColor& color, int size = 16, qreal weight = 1.0);

// Shows the symbol on a label as a picture `size` points square, and makes
// the label that size.
void showOn(QLabel* label, const QString& name, const QColor& color, int size);
// The same in a colour role of the window's theme, drawn again when the theme
// changes.
void showOn(QLabel* label, const QString& name, ThemeRole role, int size, qreal weight = 1.0);
// Gives a button the symbol as its icon in a colour role of the window's
// theme, drawn again when the theme changes.
void iconOn(QAbstractButton* button, const QString& name, ThemeRole role, int size = 16);

// For symbol sets drawn in the same style: runs `draw` on a painter set up for
// a 16 × 16 box centred in rect and scaled to its smaller side, with a round
// pen of the colour and weight and no brush. Nothing when rect is empty.
void paintInBox(QPainter& painter, const QRectF& rect, const QColor& color, qreal weight,
                const std::function<void(QPainter&)>& draw);

// A closed outline through the points, in the box's units.
QPainterPath closedPath(std::initializer_list<QPointF> points);

} // namespace qv::Symbols
