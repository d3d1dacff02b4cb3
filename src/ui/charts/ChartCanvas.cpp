/*
 * Connects input events to ChartActions by way of one cached layout. Questions about items go
 * through ensureLayout(), which calls the subclass's relayout(), then layoutItems(), and keeps the
 * result in items_; a subclass has to call it before painting too. Clicks pass through
 * pendingClick_ and clickTimer_, with afterDoubleClick_ linking a double click to the release that
 * follows. Keys and menus find their target by looking up the model's selection among the drawn
 * items.
 */
#include "ui/charts/ChartCanvas.hpp"

#include "core/layout/ChartFilter.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/PlainText.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>

namespace qv {

ChartCanvas::ChartCanvas(ChartActions& actions, MenuStyle menuStyle, QWidget* parent)
    : QWidget(parent), actions_(actions), menuStyle_(menuStyle)
{
    ChartAccessibility::install(); // before anything makes this widget's accessible interface
    // Without tracking, moves arrive only while a button is held, and hovering would not work.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    KeyboardFocus::attachRing(this, 12, [this] { return focusArea(); });
    clickTimer_.setSingleShot(true);
    connect(&clickTimer_, &QTimer::timeout, this, [this] {
        // Emptied before select() runs, so anything the selection sets off finds no click still
        // waiting.
        DiskNodePtr node = std::move(pendingClick_);
        pendingClick_.reset();
        if (node) {
            actions_.select(node);
        }
    });
}

AppState& ChartCanvas::state() const
{
    return actions_.state();
}

void ChartCanvas::invalidateLayout()
{
    // Only marks and schedules: three resizes before the next paint cost one layout, not three.
    layoutDirty_ = true;
    update();
}

void ChartCanvas::ensureLayout()
{
    if (!layoutDirty_) {
        return;
    }
    // Cleared before relayout(), so a nested call returns at once instead of recursing, and an
    // invalidation made during the layout survives for the next pass.
    layoutDirty_ = false;
    ++layoutCount_;
    relayout();
    std::vector<DiskNodePtr> items = layoutItems();
    // Compares ids in order, not pointers, so new node objects for the same items keep the hover,
    // while a changed order drops it.
    auto ids = [](const std::vector<DiskNodePtr>& list) {
        std::vector<QUuid> out;
        out.reserve(list.size());
        for (const auto& n : list) {
            out.push_back(n->id);
        }
        return out;
    };
    // A new set of drawn items forgets the hovered one (and its tooltip).
    if (ids(items) != ids(items_)) {
        hovered_.reset();
    }
    // Stored only now because the comparison needs the previous list.
    items_ = std::move(items);
}

DiskNodePtr ChartCanvas::itemAt(const QPointF& point)
{
    ensureLayout();
    return hitTest(point);
}

// The reference points into items_, whose contents are replaced by the next layout; copy a node
// before doing anything that may cause one.
const std::vector<DiskNodePtr>& ChartCanvas::drawnItems()
{
    ensureLayout();
    return items_;
}

QString ChartCanvas::toolTipAt(const QPointF& point)
{
    DiskNodePtr node = itemAt(point);
    return node ? ChartText::help(*node) : fallbackToolTip();
}

QRectF ChartCanvas::focusArea()
{
    return QRectF(rect());
}

void ChartCanvas::revealFocusArea() {}

void ChartCanvas::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // After the page brought the chart itself into view.
    QTimer::singleShot(0, this, [this] { revealFocusArea(); });
}

QString ChartCanvas::fallbackToolTip() const
{
    return menuStyle_ == MenuStyle::canvas ? QStringLiteral("Click to inspect. Double-click a folder to focus.")
                                           : QString();
}

std::vector<DiskNodePtr> ChartCanvas::accessibleItems()
{
    return presentsItems() ? drawnItems() : std::vector<DiskNodePtr>{};
}

QStringList ChartCanvas::accessibleItemActions() const
{
    return {QStringLiteral("Open"), QStringLiteral("Quick Look"), QStringLiteral("Reveal in File Manager")};
}

// The names must match those in accessibleItemActions() exactly; an unknown one is ignored.
void ChartCanvas::runAccessibleItemAction(const DiskNodePtr& node, const QString& action)
{
    if (action.isEmpty()) {
        actions_.select(node);
    } else if (action == QLatin1String("Open")) {
        actions_.open(node);
    } else if (action == QLatin1String("Quick Look")) {
        actions_.preview(node);
    } else if (action == QLatin1String("Reveal in File Manager")) {
        actions_.reveal(node);
    }
}

bool ChartCanvas::isAccessibleItemSelected(const DiskNode& node) const
{
    const DiskNodePtr selection = state().navigation().selection();
    return selection && selection->id == node.id;
}

// Returns the node object from the drawn list, not the model's own, which lets keyPressEvent()
// find it again by pointer. Null when nothing is selected or the selection is not drawn here.
DiskNodePtr ChartCanvas::selectedDrawnItem()
{
    DiskNodePtr selection = state().navigation().selection();
    if (!selection) {
        return nullptr;
    }
    for (const DiskNodePtr& n : drawnItems()) {
        if (n->id == selection->id) {
            return n;
        }
    }
    return nullptr;
}

bool ChartCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            // Over a gap without fallback text, a tooltip still showing from an item is taken
            // down.
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), PlainText::toolTip(text), this);
        }
        return true;
    }
    return QWidget::event(event);
}

void ChartCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    invalidateLayout();
}

void ChartCanvas::mouseMoveEvent(QMouseEvent* event)
{
    DiskNodePtr under = itemAt(event->position());
    // A gap counts as the null id, so moving from gap to gap or within one item repaints nothing,
    // while going from an item to a gap does. This has to be worked out before hovered_ is
    // overwritten.
    const bool changed = (under ? under->id : QUuid()) != (hovered_ ? hovered_->id : QUuid());
    hovered_ = std::move(under);
    if (changed) {
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void ChartCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The release that ends a double click comes after the double-click
    // event, which already stopped the timer and acted.
    if (afterDoubleClick_) {
        afterDoubleClick_ = false;
        return;
    }
    if (DiskNodePtr node = itemAt(event->position())) {
        // The item is fixed at the release, so a layout change during the wait does not alter what
        // gets selected. A later click on another item replaces it and restarts the timer, so only
        // the last one is selected.
        pendingClick_ = node;
        clickTimer_.start(QApplication::doubleClickInterval());
    }
}

void ChartCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    clickTimer_.stop();
    pendingClick_.reset();
    // Qt sends press, release, double click, release: the first release started the timer stopped
    // above, and this flag swallows the second. It is set even over a gap, because that release
    // comes all the same.
    afterDoubleClick_ = true;
    if (DiskNodePtr node = itemAt(event->position())) {
        actions_.open(node);
    }
}

void ChartCanvas::leaveEvent(QEvent* event)
{
    if (hovered_) {
        hovered_.reset();
        update();
    }
    QWidget::leaveEvent(event);
}

void ChartCanvas::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        // When the selection is not drawn here, the key falls through to the base class at the
        // end.
        if (DiskNodePtr node = selectedDrawnItem()) {
            if (key == Qt::Key_Space) {
                actions_.preview(node);
            } else {
                actions_.open(node);
            }
            event->accept();
            return;
        }
    }
    const bool next = key == Qt::Key_Right || key == Qt::Key_Down;
    const bool previous = key == Qt::Key_Left || key == Qt::Key_Up;
    // Arrows with a modifier held are left to the base class.
    if ((next || previous) && event->modifiers() == Qt::NoModifier) {
        const std::vector<DiskNodePtr>& items = drawnItems();
        if (!items.empty()) {
            const DiskNodePtr current = selectedDrawnItem();
            int index = 0;
            if (current) {
                const auto at = std::find(items.begin(), items.end(), current);
                index = int(at - items.begin()) + (next ? 1 : -1);
                // Stops at the ends without wrapping: among five items, Right on index 4 gives 5
                // and is held at 4, and Left on index 0 gives -1 and is held at 0.
                index = std::clamp(index, 0, int(items.size()) - 1);
            }
            // A copy, since selecting may lead to a new layout that replaces the list items refers
            // to.
            const DiskNodePtr node = items[size_t(index)];
            actions_.select(node);
            // Both follow the selection, because a subclass's focus area may depend on the
            // selected item.
            revealFocusArea();
            KeyboardFocus::refreshRing(this);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void ChartCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    // The position is used only for a mouse request; one from the keyboard goes straight to the
    // selected item.
    DiskNodePtr target = event->reason() == QContextMenuEvent::Mouse ? itemAt(event->pos()) : nullptr;
    if (!target) {
        target = selectedDrawnItem();
    }
    if (!target) {
        return;
    }
    QMenu* menu = menuStyle_ == MenuStyle::tile ? actions_.tileMenu(target, this) : actions_.canvasMenu(target, this);
    // popup() returns at once, so the menu must delete itself; otherwise each one opened would
    // stay a child of the chart for the chart's lifetime.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace qv
