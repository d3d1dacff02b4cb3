#pragma once
// Small pieces the managed-storage sheets share. GUI thread only.

#include "ui/theme/Theme.hpp"

#include <QFont>
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace qv::SheetParts {

// A thin horizontal rule.
QWidget* divider(QWidget* parent);

// The label, made selectable with the mouse.
QLabel* selectable(QLabel* label);

// A symbol and a wrapping plain-text label beside it, and an indeterminate
// progress bar with its label, in a colour role of the window's theme,
// following theme changes.
QHBoxLayout* symbolRow(const QString& symbol, const QString& text, const QFont& font, ThemeRole role, QWidget* parent);
QHBoxLayout* progressRow(const QString& text, ThemeRole role, QWidget* parent);

} // namespace qv::SheetParts
