#pragma once
// The top of the Explore screen: the shown folder's name with the way back
// to the scan root, its size with file and folder counts, the chart switcher,
// and one line naming the chart beside the depth control (treemap, sunburst
// and flame only) and the grouping control. Rebuilt from the model by
// refresh(); keeps nothing of its own.

#include "core/scan/DiskNode.hpp"

#include <QStringList>
#include <QWidget>

class QLabel;

namespace qv {

class AppState;
class DepthStepper;
class SegmentedPill;
class SwitcherButton;
class ViewSwitcher;

class ExploreHeader : public QWidget {
    Q_OBJECT
public:
    explicit ExploreHeader(AppState& state, QWidget* parent = nullptr);

    void refresh();

    // The focus, else the scan root, else none.
    DiskNodePtr node() const;
    qint64 folderCount() const;

    QLabel* titleLabel() const { return title_; }
    QWidget* backButton() const;
    QLabel* sizeLabel() const { return size_; }
    QLabel* countsLabel() const { return counts_; }
    QLabel* descriptionLabel() const { return description_; }
    DepthStepper* depthStepper() const { return stepper_; }
    ViewSwitcher* switcher() const { return switcher_; }
    SegmentedPill* groupPicker() const { return grouping_; }
    // The size and counts sit beside the name when both fit on its line, the
    // counts on two lines where one would not fit.
    bool sizeBesideTitle() const { return sizeBeside_; }
    // A short screen: the name in the title font and tighter rows.
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTheme();
    void placeSize();
    // The chart's caption beside the depth stepper and the grouping, or
    // above them where the column is narrow.
    void placeDescription();

    AppState& state_;
    QLabel* title_;
    QString fullTitle_;
    SwitcherButton* back_;
    QLabel* size_;
    QLabel* counts_;
    QStringList countParts_;
    ViewSwitcher* switcher_;
    QLabel* description_;
    QString fullDescription_;
    DepthStepper* stepper_;
    SegmentedPill* grouping_;
    class QHBoxLayout* titleRow_ = nullptr;
    class QHBoxLayout* sizeRow_ = nullptr;
    bool sizeBeside_ = false;
    class QHBoxLayout* descriptionRow_ = nullptr;
    bool descriptionAbove_ = false;
    bool compact_ = false;
};

} // namespace qv
