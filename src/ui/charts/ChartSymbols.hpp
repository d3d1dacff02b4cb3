#pragma once
// The symbols of the Explore screen and its charts (chart kinds, scopes,
// grouping, depth), drawn in the same 16-unit style as the shared set; any
// other name is handed to the shared set (ui/theme/Symbols). GUI thread only.

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace qv::ChartSymbols {

bool has(const QString& name);
void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color, qreal weight = 1.0);
QIcon icon(const QString& name, const QColor& color, int size = 16);

} // namespace qv::ChartSymbols
