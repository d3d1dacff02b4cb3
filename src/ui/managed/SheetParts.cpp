/*
 * Builds the small pieces that sheets put into their layouts: a dividing line, a selectable label,
 * an icon row and a busy row. The rows come back as layouts without a parent, which the caller
 * must add to its own.
 */
#include "ui/managed/SheetParts.hpp"

#include "ui/theme/Divider.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/Symbols.hpp"
#include "ui/theme/Theme.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace qv::SheetParts {

QWidget* divider(QWidget* parent) { return new Divider(Qt::Horizontal, parent); }

// Returns the label it was given, so the call can wrap a label's creation.
QLabel* selectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QHBoxLayout* symbolRow(const QString& symbol, const QString& text, const QFont& font, ThemeRole role, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(parent);
    Symbols::showOn(icon, symbol, role, 14);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(plainLabel(text, font, role, parent), 1);
    return row;
}

QHBoxLayout* progressRow(const QString& text, ThemeRole role, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar(parent);
    // An empty range makes the bar show motion instead of a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(140);
    row->addWidget(bar);
    row->addWidget(plainLabel(text, Fonts::qvBody(), role, parent, false));
    row->addStretch(1);
    return row;
}

} // namespace qv::SheetParts
