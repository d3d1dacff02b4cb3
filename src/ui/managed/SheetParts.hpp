#pragma once
// Small pieces the managed-storage sheets share. GUI thread only.

#include "ui/theme/Theme.hpp"

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace qv::SheetParts {

// A thin horizontal rule.
QFrame* divider(QWidget* parent);

// The label, made selectable with the mouse.
QLabel* selectable(QLabel* label);

// A symbol and a wrapping plain-text label beside it, both in the colour.
QHBoxLayout* symbolRow(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                       QWidget* parent);

// An indeterminate progress bar with its label.

// The same two in a colour role of the window's theme, following theme changes.
QHBoxLayout* symbolRow(const QString& symbol, const QString& text, const QFont& font, ThemeRole role, QWidget* parent);
QHBoxLayout* progressRow(const QString& text, ThemeRole role, QWidget* parent);

} // namespace qv::SheetParts
