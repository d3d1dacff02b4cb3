#pragma once
// The chart switcher of the Explore header: the two primary views as text
// buttons ("Ranked Items", "Folders"), the Saved Comparisons shortcut, and
// the six other charts as icon buttons under "Charts". Exactly one button is
// marked current: the one of the model's chart.
//
// A primary view also brings back a hidden inspector; a chart icon leaves
// the inspector as it is. Clicking the current chart assigns it again.

#include "core/layout/Visualization.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <map>

class QHBoxLayout;
class QVBoxLayout;

namespace qv {

class AppState;

class SwitcherButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { primary, icon, plainIcon };
    SwitcherButton(Style style, const QString& title, const QString& symbol, QWidget* parent = nullptr);

    void setCurrent(bool current);
    bool isCurrent() const { return current_; }
    Style style() const { return style_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
    QString symbol_;
    bool current_ = false;
};

class ViewSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit ViewSwitcher(AppState& state, QWidget* parent = nullptr);

    void refresh();
    SwitcherButton* button(Visualization kind) const { return buttons_.at(kind); }
    SwitcherButton* savedComparisonsButton() const { return savedComparisons_; }
    // Whether the chart icons share the row of the primary buttons (wide
    // enough) or take a second row.
    bool chartsBesidePrimary() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SwitcherButton* primary(Visualization kind, const QString& title);
    int oneRowWidth() const;
    void placeCharts(bool beside);

    AppState& state_;
    std::map<Visualization, SwitcherButton*> buttons_;
    SwitcherButton* savedComparisons_;
    QHBoxLayout* first_;
    QVBoxLayout* layout_;
    QWidget* chartsRow_;
    bool chartsBeside_ = false;
    bool chartsRowPlaced_ = false;
};

} // namespace qv
