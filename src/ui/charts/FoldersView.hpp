#pragma once
// The folder cards: the shown folder's children that match the name filter,
// one folder-shaped card each, in an adaptive grid (columns at least 220
// wide, 14 apart), under a title with the number of cards. The grid is as
// tall as its rows (the Explore screen scrolls it); card geometry is cached
// per width and data.

#include "ui/charts/ChartCanvas.hpp"
#include "ui/theme/Labels.hpp"

#include <QPainterPath>
#include <QRectF>

namespace qv {

class CountBadge;

// The folder outline: a lowered tab edge on the left, rounded corners.
QPainterPath folderShape(const QRectF& rect);

class FolderGrid : public ChartCanvas {
    Q_OBJECT
public:
    explicit FolderGrid(ChartActions& actions, QWidget* parent = nullptr);

    void refresh();
    const std::vector<DiskNodePtr>& cards() const { return cards_; }
    QRectF cardRect(size_t index) const;
    int columns() const { return columns_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The height follows the width (heightForWidth); nothing more is needed.
    QSize minimumSizeHint() const override { return {int(220), 0}; }

protected:
    void relayout() override;
    DiskNodePtr hitTest(const QPointF& point) const override;
    std::vector<DiskNodePtr> layoutItems() const override { return cards_; }
    // The ring goes round the card the keys act on: the selected one, else
    // the first; a card the keys select is scrolled into view.
    QRectF focusArea() override;
    void revealFocusArea() override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<DiskNodePtr> matchingChildren() const;
    // The index of the card of an item, else -1.
    int cardIndex(const DiskNodePtr& node) const;

    std::vector<DiskNodePtr> cards_;
    int columns_ = 1;
    // Weak: a freed root and a new one at its address must not compare equal.
    std::weak_ptr<const DiskNode> shownRoot_;
    QString shownQuery_;
};

class FoldersView : public QWidget {
    Q_OBJECT
public:
    explicit FoldersView(ChartActions& actions, QWidget* parent = nullptr);

    void refresh();
    FolderGrid* grid() const { return grid_; }
    ElidingLabel* titleLabel() const { return title_; }
    CountBadge* badge() const { return badge_; }

private:
    ChartActions& actions_;
    ElidingLabel* title_;
    CountBadge* badge_;
    FolderGrid* grid_;
};

} // namespace qv
