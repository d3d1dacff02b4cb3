#pragma once
// The mind map: the shown folder as a card at the left, its largest
// children as a column of branch cards and a few children of each expanded
// branch in a third column, joined by curved connectors, on a canvas that
// scrolls both ways. A card selects its item, expands or collapses its
// branch, focuses a folder or previews a file. The collapsed branches are
// the view's own state and start afresh when the shown folder changes.

#include "core/layout/ReadableMindMap.hpp"

#include <QSet>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace qv {

class ChartActions;

class MindMapCanvas : public QWidget {
    Q_OBJECT
public:
    // The parts of a card that take clicks.
    enum class Part { none, name, toggle, focus, preview, card };
    static constexpr qreal kCardWidth = ReadableMindMap::cardWidth;
    static constexpr qreal kCardHeight = 62;
    static inline const QString kStageReason = QStringLiteral("Reviewed in Mind Map");

    explicit MindMapCanvas(ChartActions& actions, QWidget* parent = nullptr);

    void refresh();
    // The width in view the map is fitted to (ReadableMindMap); 0 for none.
    void setRoom(qreal room);
    const ReadableMindMap& map() const { return map_; }
    const QSet<QUuid>& collapsed() const { return collapsed_; }
    void toggle(const DiskNodePtr& node);

    // The card rectangle of a branch and the rectangle of one of its parts.
    QRectF cardRect(const MindBranch& branch) const;
    QRectF partRect(const MindBranch& branch, Part part) const;
    // The branch and part under a point.
    std::pair<const MindBranch*, Part> hit(const QPointF& point) const;
    // The controls a card carries, left to right.
    static std::vector<Part> controlsFor(const DiskNode& node);

    // The cards' controls as the keyboard and assistive tools reach them, in
    // map order (Tab order).
    QList<QAbstractButton*> accessibleControls() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    void placeControls();
    // Scrolls the map so a control is in view.
    void showControl(QWidget* control);

    ChartActions& actions_;
    QSet<QUuid> collapsed_;
    qreal room_ = 0;
    QUuid shownRootID_;
    // Weak: a freed root and a new one at its address must not compare equal.
    std::weak_ptr<const DiskNode> shownRoot_;
    ReadableMindMap map_{nullptr, {}};
    QList<QAbstractButton*> controls_;
};

class MindMapView : public QWidget {
    Q_OBJECT
public:
    explicit MindMapView(ChartActions& actions, QWidget* parent = nullptr);

    void refresh();
    MindMapCanvas* canvas() const { return canvas_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRoot();

    ChartActions& actions_;
    QScrollArea* scroll_;
    MindMapCanvas* canvas_;
    QLabel* note_;
    QUuid centredRoot_;
    bool rootScrollPending_ = false;
};

} // namespace qv
