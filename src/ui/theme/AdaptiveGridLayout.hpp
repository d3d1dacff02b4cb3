#pragma once
// A layout that places its widgets in as many columns as fit its width, each
// column at least `minimumColumn` wide (no maximum), `spacing` between
// columns and rows, filling row by row; narrower, it wraps to more rows.
// Every widget fills its cell's width; a row is as tall as its tallest
// widget. Its height follows its width (heightForWidth).
//
//   auto* grid = new AdaptiveGridLayout(115, 8);
//   grid->addWidget(button);   // one cell per widget, in order

#include <QLayout>

#include <vector>

namespace qv {

class AdaptiveGridLayout : public QLayout {
public:
    AdaptiveGridLayout(int minimumColumn, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    // The number of columns at the width last laid out.
    int columns() const { return columns_; }
    // Columns at least this wide from now on (say, the widest control's width).
    void setMinimumColumn(int width);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (or only measures); returns the height used.
    int arrange(const QRect& rect, bool place) const;

    int minimumColumn_;
    int spacing_;
    mutable int columns_ = 1;
    std::vector<QLayoutItem*> items_;
};

} // namespace qv
