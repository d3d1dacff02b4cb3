#include "ui/charts/MindMapView.hpp"

#include "core/layout/ChartFilter.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/ChartSymbols.hpp"
#include "ui/shell/ShellText.hpp"
#include "ui/theme/Drawing.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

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

MindMapCanvas::MindMapCanvas(ChartActions& actions, QWidget* parent) : QWidget(parent), actions_(actions)
{
    setMouseTracking(true);
    rebuild();
}

void MindMapCanvas::refresh()
{
    DiskNodePtr root = actions_.state().displayedRoot();
    const QUuid id = root ? root->id : QUuid();
    // Another shown folder starts with every branch expanded.
    if (id != shownRootID_) {
        collapsed_.clear();
        shownRootID_ = id;
        rebuild();
    } else if (root.get() != shownRoot_) {
        rebuild();
    } else {
        update();
    }
}

void MindMapCanvas::rebuild()
{
    DiskNodePtr root = actions_.state().displayedRoot();
    shownRoot_ = root.get();
    shownRootID_ = root ? root->id : QUuid();
    map_ = ReadableMindMap(root, collapsed_);
    setFixedSize(map_.size.toSize());
    update();
}

void MindMapCanvas::toggle(const DiskNodePtr& node)
{
    if (collapsed_.contains(node->id)) {
        collapsed_.remove(node->id);
    } else {
        collapsed_.insert(node->id);
    }
    rebuild();
}

QRectF MindMapCanvas::cardRect(const MindBranch& branch)
{
    return {branch.point.x() - kCardWidth / 2, branch.point.y() - kCardHeight / 2, kCardWidth, kCardHeight};
}

std::vector<MindMapCanvas::Part> MindMapCanvas::controlsFor(const DiskNode& node)
{
    if (!node.isDirectory) {
        return {Part::preview};
    }
    if (!node.children.empty()) {
        return {Part::toggle, Part::focus};
    }
    return {Part::focus};
}

QRectF MindMapCanvas::partRect(const MindBranch& branch, Part part) const
{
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
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        const qreal w = *it == Part::focus ? focusWidth : 18;
        if (*it == part) {
            return {right - w, detail.top(), w, detail.height()};
        }
        right -= w + 5;
    }
    return {};
}

std::pair<const MindBranch*, MindMapCanvas::Part> MindMapCanvas::hit(const QPointF& point) const
{
    for (auto it = map_.branches.rbegin(); it != map_.branches.rend(); ++it) {
        if (!cardRect(*it).contains(point)) {
            continue;
        }
        for (Part part : {Part::name, Part::toggle, Part::focus, Part::preview}) {
            if (partRect(*it, part).contains(point)) {
                return {&*it, part};
            }
        }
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
    for (const MindBranch& b : map_.branches) {
        if (b.point == b.parent) {
            continue;
        }
        QPainterPath curve(QPointF(b.parent.x() + 94, b.parent.y()));
        curve.cubicTo(QPointF(b.parent.x() + 120, b.parent.y()), QPointF(b.point.x() - 120, b.point.y()),
                      QPointF(b.point.x() - 94, b.point.y()));
        painter.drawPath(curve);
    }
    const DiskNodePtr selection = actions_.state().selection();
    const QFont nameFont = Fonts::system(12, QFont::DemiBold);
    const QFont detailFont = Fonts::system(11);
    const QFontMetricsF nameMetrics(nameFont);
    for (const MindBranch& b : map_.branches) {
        const DiskNode& node = *b.node;
        const bool selected = selection && selection->id == node.id;
        const QRectF card = cardRect(b);
        const qreal line = selected ? 2 : 1;
        Drawing::fillAndOutline(painter, card, 10, selected ? Drawing::withOpacity(theme.accent, 0.2) : theme.cardAlt,
                                selected ? theme.accent : theme.line, line);
        const QRectF name = partRect(b, Part::name);
        ChartSymbols::paint(painter, node.isDirectory ? QStringLiteral("folder") : QStringLiteral("doc"),
                            QRectF(name.left(), name.center().y() - 6, 12, 12), theme.ink);
        painter.setFont(nameFont);
        painter.setPen(theme.ink);
        painter.drawText(name.adjusted(17, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         nameMetrics.elidedText(node.name, Qt::ElideRight, name.width() - 17));
        const QRectF detail(name.left(), name.bottom() + 5, name.width(), 18);
        painter.setFont(detailFont);
        painter.setPen(theme.muted);
        painter.drawText(detail, Qt::AlignLeft | Qt::AlignVCenter, ChartText::size(node.allocatedSize));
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
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Reveal in File Manager"), [this, node] { actions_.reveal(node); });
    menu->addAction(QStringLiteral("Quick Look"), [this, node] { actions_.preview(node); });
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
            text = part == Part::toggle    ? (collapsed ? QStringLiteral("Expand branch") : QStringLiteral("Collapse branch"))
                   : part == Part::preview ? QStringLiteral("Quick Look")
                   : part == Part::name    ? branch->node->url
                                           : QString();
        }
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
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
    auto* hint = new ThemedLabel(
        QStringLiteral("Click to inspect · expand branches with the chevron · Focus to explore deeper"),
        Fonts::qvCaption(), &Theme::muted, this);
    hint->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(hint);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    canvas_ = new MindMapCanvas(actions_);
    scroll_->setWidget(canvas_);
    layout->addWidget(scroll_, 1);
    note_ = new ThemedLabel(
        QStringLiteral("Largest 16 branches and 4 children per branch. Focus a folder to see more."),
        Fonts::qvCaption(), &Theme::muted, this);
    note_->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(note_);
    refresh();
}

void MindMapView::refresh()
{
    canvas_->refresh();
    const bool shown = actions_.state().displayedRoot() != nullptr;
    scroll_->setVisible(shown);
    note_->setVisible(shown);
}

} // namespace qv
