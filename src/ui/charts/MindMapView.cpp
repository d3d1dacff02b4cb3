/*
 * Shows a folder's subtree as cards joined by curves inside a scroll area. The canvas gets its
 * geometry from ReadableMindMap in rebuild; painting, hit testing and the invisible keyboard
 * buttons all go through cardRect and partRect, so they agree on where a part lies. A click and a
 * button press on the same part lead to the same action, and a toggle changes collapsed_ and
 * rebuilds. The view hands width changes to the canvas through setRoom, and holds back the scroll
 * to a new root until its area is visible and has a size.
 */
#include "ui/charts/MindMapView.hpp"

#include "core/layout/ChartFilter.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/ChartSymbols.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/KeyboardFocus.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

namespace qv {

namespace {

// One control of a card as the keyboard and assistive tools reach it: the
// canvas draws the card and takes its clicks; Tab stops on this button
// (the shared ring shows it) and Space or Return presses it.
class CardControl : public QAbstractButton {
public:
    CardControl(const QString& name, const QString& id, const QString& description, QWidget* parent)
        : QAbstractButton(parent)
    {
        // Mouse events fall through to the canvas, which finds the part itself. Without this the
        // button would take the click, and the canvas would miss its tooltips and context menu
        // here.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(name);
        setAccessibleDescription(description);
        setObjectName(id);
    }

protected:
    // Draws nothing, as the canvas paints the part; the override is needed because paintEvent is
    // pure virtual in QAbstractButton.
    void paintEvent(QPaintEvent*) override {}
};

// The property naming a control by its item and part.
constexpr const char* kControlKey = "qv.mindMapControl";

} // namespace

MindMapCanvas::MindMapCanvas(ChartActions& actions, QWidget* parent) : QWidget(parent), actions_(actions)
{
    setMouseTracking(true);
    rebuild();
}

void MindMapCanvas::refresh()
{
    DiskNodePtr root = actions_.state().displayedRoot();
    // No shown folder counts as the null id, so going from a folder to none also clears the
    // collapsed set.
    const QUuid id = root ? root->id : QUuid();
    // Another shown folder starts with every branch expanded.
    if (id != shownRootID_) {
        collapsed_.clear();
        shownRootID_ = id;
        rebuild();
    } else if (root != shownRoot_.lock()) {
        // The same id in another object: the map still holds nodes of the earlier tree, so it is
        // built anew. collapsed_ holds ids and therefore stays valid.
        rebuild();
    } else {
        // The layout still fits; a repaint is enough to show a changed selection.
        update();
    }
}

void MindMapCanvas::rebuild()
{
    DiskNodePtr root = actions_.state().displayedRoot();
    shownRoot_ = root;
    shownRootID_ = root ? root->id : QUuid();
    map_ = ReadableMindMap(root, collapsed_, room_);
    // The scroll area is not told to resize its widget, so the canvas gives itself the size of the
    // map, and the scroll bars follow from that.
    setFixedSize(map_.size.toSize());
    placeControls();
    update();
}

void MindMapCanvas::placeControls()
{
    // The control holding the keyboard focus is found again in the new map:
    // the same part of the same item's card, else (after Focus) the root
    // card's first control.
    const QList<QAbstractButton*> old = controls_;
    // Focus is remembered as text, since the old buttons are replaced and their pointers say
    // nothing about the new ones.
    QString focusedKey;
    for (QAbstractButton* control : old) {
        if (control->hasFocus()) {
            focusedKey = control->property(kControlKey).toString();
        }
    }
    controls_.clear();
    auto add = [this](const MindBranch& branch, Part part, const QString& name, const QString& id,
                      const QString& description, std::function<void()> action) {
        auto* control = new CardControl(name, id, description, this);
        // Item id plus part number: it tells the parts of one card apart and comes out the same
        // after a rebuild.
        control->setProperty(kControlKey, branch.id.toString() + QString::number(int(part)));
        control->setGeometry(partRect(branch, part).toAlignedRect());
        KeyboardFocus::setRingRadius(control, 3);
        connect(control, &QAbstractButton::clicked, this, std::move(action));
        // A child added to a widget that is already visible stays hidden until it is shown.
        control->show();
        controls_.append(control);
    };
    for (const MindBranch& branch : map_.branches) {
        // The actions below capture this shared pointer by value, so the node outlives a rebuild
        // of map_ that an action may set off.
        const DiskNodePtr node = branch.node;
        const QString path = node->path;
        add(branch, Part::name, QStringLiteral("Inspect ") + node->name, QStringLiteral("mindmap-inspect:") + path, {},
            [this, node] { actions_.select(node); });
        for (Part part : controlsFor(*node)) {
            if (part == Part::toggle) {
                const bool collapsed = collapsed_.contains(node->id);
                add(branch, part,
                    (collapsed ? QStringLiteral("Expand branch for ") : QStringLiteral("Collapse branch for ")) +
                        node->name,
                    QStringLiteral("mindmap-branch:") + path,
                    collapsed ? QStringLiteral("Collapsed") : QStringLiteral("Expanded"),
                    [this, node] { toggle(node); });
            } else if (part == Part::focus) {
                add(branch, part, QStringLiteral("Focus on ") + node->name, QStringLiteral("mindmap-focus:") + path,
                    path, [this, node] { actions_.state().navigate(node, true); });
            } else if (part == Part::preview) {
                add(branch, part, QStringLiteral("Quick Look ") + node->name, {}, {},
                    [this, node] { actions_.preview(node); });
            }
        }
    }
    // Controls made after the window was built come last in its Tab order:
    // put them right after the map's scroll area, in map order.
    QWidget* previous = nullptr;
    for (QWidget* w = parentWidget(); w && !previous; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->focusPolicy() != Qt::NoFocus) {
            previous = area;
        }
    }
    for (QAbstractButton* control : std::as_const(controls_)) {
        if (previous) {
            // Each control is placed after the one before it, which chains them in the order of
            // the map. With no focusable scroll area above, the first control is left where it is
            // and the chain starts from it.
            QWidget::setTabOrder(previous, control);
        }
        previous = control;
    }
    if (!focusedKey.isEmpty() && !controls_.isEmpty()) {
        QAbstractButton* next = controls_.first();
        for (QAbstractButton* control : controls_) {
            if (control->property(kControlKey).toString() == focusedKey) {
                next = control;
            }
        }
        // Focus moves to the new button before the old one is hidden below; hiding a focused
        // widget would make Qt pass the focus on by itself.
        next->setFocus(Qt::OtherFocusReason);
        showControl(next);
    }
    // Deferred: a toggle rebuilds the map from inside its own click.
    for (QAbstractButton* control : old) {
        // Hidden at once, because deletion waits for the event loop and until then the old buttons
        // would remain in the Tab order.
        control->hide();
        control->deleteLater();
    }
}

void MindMapCanvas::showControl(QWidget* control)
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            // The margin of 24 also brings some of the card around the control into view.
            area->ensureWidgetVisible(control, 24, 24);
            return;
        }
    }
}

QList<QAbstractButton*> MindMapCanvas::accessibleControls() const
{
    return controls_;
}

void MindMapCanvas::toggle(const DiskNodePtr& node)
{
    if (collapsed_.contains(node->id)) {
        collapsed_.remove(node->id);
    } else {
        collapsed_.insert(node->id);
    }
    // rebuild replaces map_, so a branch pointer obtained from hit is no longer valid after this
    // call.
    rebuild();
}

void MindMapCanvas::setRoom(qreal room)
{
    if (room == room_) {
        return;
    }
    room_ = room;
    // Laid out again only when the fit changes.
    const ReadableMindMap fit(nullptr, {}, room_);
    if (fit.size.width() != map_.size.width() || fit.card != map_.card) {
        rebuild();
    }
}

QRectF MindMapCanvas::cardRect(const MindBranch& branch) const
{
    // The branch point is the centre of the card, so half the width and height are taken off to
    // get its corner.
    return {branch.point.x() - map_.card / 2, branch.point.y() - kCardHeight / 2, map_.card, kCardHeight};
}

std::vector<MindMapCanvas::Part> MindMapCanvas::controlsFor(const DiskNode& node)
{
    // The parts are listed from left to right as they appear on the card. The order also sets the
    // Tab order after the name.
    if (!node.isDirectory) {
        // A roll-up stands for no one file: nothing to preview.
        if (node.isSynthetic) {
            return {};
        }
        return {Part::preview};
    }
    if (!node.children.empty()) {
        return {Part::toggle, Part::focus};
    }
    // A folder without children has nothing to expand but can still become the shown folder.
    return {Part::focus};
}

QRectF MindMapCanvas::partRect(const MindBranch& branch, Part part) const
{
    // An inset of 10 holds two rows of 18 with 5 between them. paintEvent works out the detail row
    // with the same figures, so a change here has to be made there too.
    const QRectF inner = cardRect(branch).adjusted(10, 10, -10, -10);
    const QRectF nameRow(inner.left(), inner.top(), inner.width(), 18);
    const QRectF detail(inner.left(), nameRow.bottom() + 5, inner.width(), 18);
    if (part == Part::name) {
        return nameRow;
    }
    // Controls sit at the right end of the detail row.
    const qreal focusWidth = QFontMetricsF(Fonts::system(11)).horizontalAdvance(QStringLiteral("Focus")) + 4;
    qreal right = detail.right();
    const std::vector<Part> controls = controlsFor(*branch.node);
    // Walks the parts from the right end, stepping over each one and a gap of 5. With the row
    // ending at 200 and Focus 36 wide, Focus takes 164 to 200, right moves to 159, and the toggle
    // takes 141 to 159.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        const qreal w = *it == Part::focus ? focusWidth : 18;
        if (*it == part) {
            return {right - w, detail.top(), w, detail.height()};
        }
        right -= w + 5;
    }
    // A part this card does not have gets an empty rectangle. hit relies on this: it tries all
    // four parts on a card, and an empty rectangle contains no point.
    return {};
}

std::pair<const MindBranch*, MindMapCanvas::Part> MindMapCanvas::hit(const QPointF& point) const
{
    // Searched from the last branch back, because paintEvent draws later cards over earlier ones
    // and the topmost should get the point.
    for (auto it = map_.branches.rbegin(); it != map_.branches.rend(); ++it) {
        if (!cardRect(*it).contains(point)) {
            continue;
        }
        for (Part part : {Part::name, Part::toggle, Part::focus, Part::preview}) {
            if (partRect(*it, part).contains(point)) {
                return {&*it, part};
            }
        }
        // Inside the card but on none of its parts: the context menu still applies, while a left
        // click does nothing.
        return {&*it, Part::card};
    }
    return {nullptr, Part::none};
}

void MindMapCanvas::paintEvent(QPaintEvent*)
{
    const Theme theme = ThemeEnvironment::theme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Drawing::withOpacity(theme.muted, 0.5), 1.5));
    // From the middle of the parent card's right edge to the middle of the
    // branch card's left edge, bending 26 points out of each.
    const qreal half = map_.card / 2;
    for (const MindBranch& b : map_.branches) {
        // A branch whose parent point is its own point has nothing to be joined to, as with a
        // root.
        if (b.point == b.parent) {
            continue;
        }
        QPainterPath curve(QPointF(b.parent.x() + half, b.parent.y()));
        // With cards 200 wide, a parent at x = 100 and a branch at x = 400, the curve runs from
        // 200 to 300 with control points at 226 and 274, so it leaves and arrives level.
        curve.cubicTo(QPointF(b.parent.x() + half + 26, b.parent.y()), QPointF(b.point.x() - half - 26, b.point.y()),
                      QPointF(b.point.x() - half, b.point.y()));
        painter.drawPath(curve);
    }
    const DiskNodePtr selection = actions_.state().navigation().selection();
    const QFont nameFont = Fonts::system(12, QFont::DemiBold);
    const QFont detailFont = Fonts::system(11);
    const QFontMetricsF nameMetrics(nameFont);
    // A second pass over the branches, so that cards lie on top of all the curves.
    for (const MindBranch& b : map_.branches) {
        const DiskNode& node = *b.node;
        const bool selected = selection && selection->id == node.id;
        const QRectF card = cardRect(b);
        const qreal line = selected ? 2 : 1;
        Drawing::fillAndOutline(painter, card, 10, selected ? Drawing::withOpacity(theme.accent, 0.2) : theme.cardAlt,
                                selected ? theme.accent : theme.line, line);
        const QRectF name = partRect(b, Part::name);
        // Of the names used on a card, doc and chevron.down have drawings in ChartSymbols; folder,
        // eye and chevron.right are passed on to the shared set.
        ChartSymbols::paint(painter, node.isDirectory ? QStringLiteral("folder") : QStringLiteral("doc"),
                            QRectF(name.left(), name.center().y() - 6, 12, 12), theme.ink);
        painter.setFont(nameFont);
        painter.setPen(theme.ink);
        // The 17 units are the symbol's 12 and a gap of 5; the same amount comes off the width the
        // name is cut to.
        painter.drawText(name.adjusted(17, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         PlainText::cutName(node.name, nameMetrics, name.width() - 17));
        const QRectF detail(name.left(), name.bottom() + 5, name.width(), 18);
        painter.setFont(detailFont);
        painter.setPen(theme.muted);
        painter.drawText(detail, Qt::AlignLeft | Qt::AlignVCenter, ChartText::sizeOf(node));
        for (Part part : controlsFor(node)) {
            const QRectF r = partRect(b, part);
            if (part == Part::focus) {
                painter.setPen(theme.accent);
                painter.drawText(r, Qt::AlignCenter, QStringLiteral("Focus"));
            } else if (part == Part::toggle) {
                ChartSymbols::paint(painter,
                                    collapsed_.contains(node.id) ? QStringLiteral("chevron.right")
                                                                 : QStringLiteral("chevron.down"),
                                    r.adjusted(3, 3, -3, -3), theme.muted);
            } else {
                ChartSymbols::paint(painter, QStringLiteral("eye"), r.adjusted(2, 2, -2, -2), theme.muted);
            }
        }
    }
}

void MindMapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const auto [branch, part] = hit(event->position());
    if (!branch) {
        return;
    }
    // A copy of the shared pointer, since the action may rebuild map_ and leave branch pointing at
    // a card that is gone.
    const DiskNodePtr node = branch->node;
    switch (part) {
    case Part::name:
        actions_.select(node);
        break;
    case Part::toggle:
        toggle(node);
        break;
    case Part::focus:
        actions_.state().navigate(node, true);
        break;
    case Part::preview:
        actions_.preview(node);
        break;
    case Part::card:
    case Part::none:
        break;
    }
}

void MindMapCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    const auto [branch, part] = hit(event->pos());
    if (!branch) {
        return;
    }
    const DiskNodePtr node = branch->node;
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu has to live on after this method; it deletes itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A roll-up stands for no one file: it has nothing to reveal or preview.
    menu->addAction(QStringLiteral("Reveal in File Manager"), [this, node] { actions_.reveal(node); })
        ->setEnabled(!node->isSynthetic);
    menu->addAction(QStringLiteral("Quick Look"), [this, node] { actions_.preview(node); })
        ->setEnabled(!node->isSynthetic);
    QAction* stage =
        menu->addAction(QStringLiteral("Add to Cleanup"), [this, node] { actions_.stage(node, kStageReason); });
    stage->setEnabled(actions_.canStage(node));
    menu->popup(event->globalPos());
}

bool MindMapCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto [branch, part] = hit(help->pos());
        QString text;
        if (branch) {
            const bool collapsed = collapsed_.contains(branch->id);
            // The name row gives the full path, as the drawn name may have been cut to fit.
            text = part == Part::toggle    ? (collapsed ? QStringLiteral("Expand branch") : QStringLiteral("Collapse branch"))
                   : part == Part::preview ? QStringLiteral("Quick Look")
                   : part == Part::name    ? PlainText::name(branch->node->path)
                                           : QString();
        }
        if (text.isEmpty()) {
            // Takes down a tip left from another part when the pointer rests where there is none.
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), PlainText::toolTip(text), this);
        }
        return true;
    }
    return QWidget::event(event);
}

MindMapView::MindMapView(ChartActions& actions, QWidget* parent) : QWidget(parent), actions_(actions)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(8);
    // Both lines wrap: one unbroken line would make its width the chart's
    // least, wider than the column beside the inspector.
    auto* hint = wrappingLabel(
        QStringLiteral("Click to inspect · expand branches with the chevron · Focus to explore deeper"),
        Fonts::qvCaption(), &Theme::muted, this);
    hint->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(hint);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Scroll bars only where the map needs them: the stage itself fits the
    // window, so this is the one scrolling area.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    canvas_ = new MindMapCanvas(actions_);
    // The scroll area owns the canvas from here on. canvas_ is set before the event filter goes
    // in, because the filter calls it.
    scroll_->setWidget(canvas_);
    // The map is fitted to the width in view.
    scroll_->viewport()->installEventFilter(this);
    layout->addWidget(scroll_, 1);
    note_ = wrappingLabel(
        QStringLiteral("Largest 16 branches and 4 children per branch. Focus a folder to see more."),
        Fonts::qvCaption(), &Theme::muted, this);
    note_->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(note_);
    refresh();
}

void MindMapView::refresh()
{
    // The canvas goes first: showRoot below reads its map and must find the new root there.
    canvas_->refresh();
    const DiskNodePtr root = actions_.state().displayedRoot();
    scroll_->setVisible(root != nullptr);
    note_->setVisible(root != nullptr);
    const QUuid id = root ? root->id : QUuid();
    if (id != centredRoot_) {
        centredRoot_ = id;
        // Asked for only when the folder's id changes, so a rescan of the same folder or a repaint
        // keeps the place the user scrolled to.
        rootScrollPending_ = true;
    }
    showRoot();
}

void MindMapView::showRoot()
{
    // A new root is brought into view once the map's area has its size: it
    // sits halfway down a map that can be far taller than the stage.
    if (!rootScrollPending_ || scroll_->viewport()->height() <= 0 || !isVisible()) {
        // The request stays pending, and the next resize, show or refresh tries again.
        return;
    }
    // Cleared before the scroll, so later resizes do not pull the view back to the root. A map
    // without branches uses up the request as well.
    rootScrollPending_ = false;
    const auto& branches = canvas_->map().branches;
    if (branches.empty()) {
        return;
    }
    const QPointF root = branches.front().point;
    // A vertical margin of nearly half the view puts the root close to the middle: 600 high gives
    // 290 on each side, which leaves a band of 20 for its centre. In a low view the card height is
    // the least margin.
    scroll_->ensureVisible(int(root.x()), int(root.y()), int(canvas_->map().card),
                           std::max(int(MindMapCanvas::kCardHeight), scroll_->viewport()->height() / 2 - 10));
}

bool MindMapView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        // The viewport is watched instead of this widget because its width also changes when a
        // vertical scroll bar comes or goes.
        canvas_->setRoom(scroll_->viewport()->width());
    }
    return QWidget::eventFilter(watched, event);
}

void MindMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showRoot();
}

void MindMapView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Covers a view that got its size while hidden: showRoot turned the request down then, and no
    // further resize need follow.
    showRoot();
}

} // namespace qv
