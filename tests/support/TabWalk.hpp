#pragma once
// Walking a window with the Tab key as a keyboard user does: each stop the
// focus lands on, named as a person reads it, and whether the window looks
// different there while the stop holds the focus (a visible focus) than when
// it does not.
//
//   qvtest::focusFirstIn(*screen);
//   const auto stops = qvtest::tabWalk(*window, 40);
//   for (const auto& stop : stops) EXPECT_TRUE(stop.ringShown) << stop.name;

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <vector>

namespace qvtest {

struct TabStop {
    QPointer<QWidget> widget;
    QString name;
    bool ringShown = false;
};

// What a person calls a control: its accessible name, else its text, else
// its placeholder or tooltip, else its class.
inline QString stopName(const QWidget* w)
{
    if (!w->accessibleName().isEmpty()) {
        return w->accessibleName();
    }
    if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) {
        return b->text();
    }
    if (const auto* e = qobject_cast<const QLineEdit*>(w); e && !e->placeholderText().isEmpty()) {
        return e->placeholderText();
    }
    if (!w->toolTip().isEmpty()) {
        return w->toolTip();
    }
    return QString::fromLatin1(w->metaObject()->className());
}

// The shown Tab stop inside area whose name a person reads (or, with
// prefix, whose name starts so).
inline QWidget* stopNamed(QWidget& area, const QString& name, bool prefix = false)
{
    for (QWidget* w : area.findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
            (prefix ? stopName(w).startsWith(name) : stopName(w) == name)) {
            return w;
        }
    }
    return nullptr;
}

inline void settleFocus()
{
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
    }
}

// The part of the window around a widget (its rectangle and a margin of 4,
// where an outer ring is drawn), as the window draws it now.
inline QImage around(QWidget& window, const QWidget& w)
{
    const QRect area = QRect(w.mapTo(&window, QPoint()), w.size()).adjusted(-4, -4, 4, 4) & window.rect();
    return window.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// The pixels that differ clearly between two grabs of one area.
inline int clearlyDiffering(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) {
        return a.width() * a.height();
    }
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p(a.pixel(x, y));
            const QColor q(b.pixel(x, y));
            const int distance = qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue());
            if (distance > 90) {
                ++count;
            }
        }
    }
    return count;
}

// Whether the focused widget looks clearly different with the focus than
// without: at least a ring's worth of pixels changes. A text field's caret
// blinks, so its look is compared with the caret held on.
inline bool focusVisible(QWidget& window, QWidget& w)
{
    settleFocus();
    const QImage focused = around(window, w);
    w.clearFocus();
    settleFocus();
    const QImage unfocused = around(window, w);
    w.setFocus(Qt::TabFocusReason);
    settleFocus();
    // A ring of one pixel around a 20 x 20 control changes some 80 pixels.
    return clearlyDiffering(focused, unfocused) >= 40;
}

// Gives the keyboard focus to the first control inside area that Tab
// reaches, as a Tab press into the area would; false when it has none.
inline bool focusFirstIn(QWidget& area)
{
    for (QWidget* w = area.nextInFocusChain(); w && w != &area; w = w->nextInFocusChain()) {
        if (area.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(area.window()) &&
            w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            settleFocus();
            return w->hasFocus();
        }
    }
    return false;
}

// The stop the focus is on now, then each one Tab (or Shift+Tab) reaches,
// at most `limit` in all, until the focus comes back to the first; each is
// named and checked for a visible focus.
inline std::vector<TabStop> tabWalk(QWidget& window, int limit, bool backwards = false)
{
    std::vector<TabStop> stops;
    QWidget* first = QApplication::focusWidget();
    for (QWidget* now = first; now && int(stops.size()) < limit;) {
        TabStop stop;
        stop.widget = now;
        stop.name = stopName(now);
        stop.ringShown = focusVisible(window, *now);
        stops.push_back(stop);
        QTest::keyClick(now, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        settleFocus();
        now = QApplication::focusWidget();
        if (now == first) {
            break;
        }
    }
    return stops;
}

// The names of the stops, in order.
inline QStringList stopNames(const std::vector<TabStop>& stops)
{
    QStringList names;
    for (const TabStop& stop : stops) {
        names << stop.name;
    }
    return names;
}

// Whether the expected names come in this order among the stops (others may
// lie between them).
inline bool inOrder(const QStringList& stops, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& name : expected) {
        at = stops.indexOf(name, at);
        if (at < 0) {
            return false;
        }
        ++at;
    }
    return true;
}

} // namespace qvtest
