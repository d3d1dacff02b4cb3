#pragma once
// The ranked list of the largest items of the shown folder, in three scopes
// (its direct contents, loaded files anywhere below, loaded folders anywhere
// below), each row with its rank, icon, name over a proportional bar and
// size on disk. The list follows the height of its rows (the Explore
// screen's scroll area scrolls it) and paints only the rows in view.
//
// The ranking is RankedItems::items, recomputed when the shown folder, the
// scan tree, the scope or the filter changed. GUI thread only.

#include "core/layout/RankedItems.hpp"

#include <QFont>
#include <QWidget>

class QLabel;

namespace qv {

class ChartActions;
class SegmentedPill;
class WrapAnywhereText;
class RankedRows;

class TopSizesView : public QWidget {
    Q_OBJECT
public:
    explicit TopSizesView(ChartActions& actions, QWidget* parent = nullptr);

    void refresh();

    RankedScope scope() const { return scope_; }
    void setScope(RankedScope scope);
    const std::vector<DiskNodePtr>& items() const { return items_; }
    SegmentedPill* scopePicker() const { return picker_; }
    QLabel* countLabel() const { return count_; }
    QLabel* captionLabel() const { return caption_; }
    // What an empty list says instead of rows; hidden while rows are listed.
    WrapAnywhereText* emptyLabel() const { return empty_; }
    QWidget* rows() const;
    // The row's rectangle in rows() coordinates.
    QRect rowRect(int index) const;
    // The row's size column in rows() coordinates, and the font its size is
    // drawn in.
    QRect sizeRect(int index) const;
    static QFont sizeFont();

protected:
    bool event(QEvent* event) override;

private:
    void applyTheme();

    ChartActions& actions_;
    RankedScope scope_ = RankedScope::thisFolder;
    std::vector<DiskNodePtr> items_;
    // Weak: a freed root and a new one at its address must not compare equal.
    std::weak_ptr<const DiskNode> shownRoot_;
    std::weak_ptr<const DiskNode> shownTree_;
    QString shownQuery_;
    bool computed_ = false;
    SegmentedPill* picker_;
    QLabel* count_;
    QLabel* caption_;
    QLabel* itemHead_;
    QLabel* sizeHead_;
    RankedRows* rows_;
    WrapAnywhereText* empty_;
};

} // namespace qv
