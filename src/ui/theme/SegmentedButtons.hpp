#pragma once
// The look of a segmented picker made of checkable push buttons side by side
// in one row (a QButtonGroup keeps one of them checked): one outline around
// the row with rounded ends, thin separators, the chosen segment filled with
// the accent (its tone that on-accent text reads on) and its text in the
// on-accent colour, so the choice reads at a glance in every theme. Colours are the window theme's roles and follow a
// theme switch. GUI thread only.
//
//   auto* row = new QWidget;                    // a QHBoxLayout, spacing 0
//   … add the buttons to the row's layout, in order …
//   SegmentedButtons::style(row, {memory, cpu, writes, reads});

#include <QList>

class QAbstractButton;
class QWidget;

namespace qv::SegmentedButtons {

void style(QWidget* row, const QList<QAbstractButton*>& segments);

} // namespace qv::SegmentedButtons
