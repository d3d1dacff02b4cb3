#pragma once
// Whether a window draws a name that holds a line break on one line, with a
// mark where the break is (FileNameCodec::displayable): no drawn line starts
// with the part after the break, and no tooltip, window title or row of a
// list holds the break itself (each would show it as a second line).
//
//   const qvtest::OneLineName seen = qvtest::oneLine(&window, "first\nsecond.pdf");
//   EXPECT_GE(seen.shown, 1);
//   EXPECT_TRUE(seen.faults.isEmpty()) << seen.faults.join('\n').toStdString();

#include "support/DrawnText.hpp"

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QHelpEvent>
#include <QStringList>
#include <QToolTip>
#include <QWidget>

namespace qvtest {

struct OneLineName {
    int shown = 0;      // drawn lines that hold the name's parts around the mark
    QStringList faults; // where the break shows as a break
};

inline OneLineName oneLine(QWidget* root, const QString& name)
{
    OneLineName result;
    const qsizetype cut = name.indexOf(QLatin1Char('\n'));
    const QString before = name.left(cut);
    const QString after = name.mid(cut + 1);
    // Enough of each side to know it, little enough to survive an elision.
    const QString head = before.right(std::min<qsizetype>(before.size(), 6));
    const QString tail = after.left(std::min<qsizetype>(after.size(), 6));
    const QString marked = head + QChar(0x23CE) + tail;

    for (const QString& line : drawnText(root).lines()) {
        if (line.contains(QLatin1Char('\n'))) {
            result.faults << "a drawn run holds a line break: " + line;
        } else if (line.trimmed().startsWith(tail)) {
            result.faults << "a drawn line starts after the break: " + line;
        } else if (line.contains(marked)) {
            ++result.shown;
        }
    }
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (const QWidget* w : widgets) {
        const QString what = QString::fromLatin1(w->metaObject()->className()) + " '" + w->objectName() + "'";
        if (w->toolTip().contains(name)) {
            result.faults << what + " tooltip: " + w->toolTip();
        }
        if (w->isWindow() && w->windowTitle().contains(name)) {
            result.faults << what + " window title: " + w->windowTitle();
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && button->text().contains(name)) {
            result.faults << what + " button: " + button->text();
        }
        if (const auto* view = qobject_cast<const QAbstractItemView*>(w); view && view->model()) {
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                const QModelIndex index = view->model()->index(row, 0);
                for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
                    if (index.data(role).toString().contains(name)) {
                        result.faults << what + " row " + QString::number(row) + ": " + index.data(role).toString();
                    }
                }
            }
        }
    }
    return result;
}

// The tooltip a widget shows when the pointer rests at `at` (its own
// coordinates), or "" when it shows none.
inline QString hoverToolTip(QWidget* widget, const QPoint& at)
{
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace qvtest
