#pragma once
// The centre of the Explore screen: one card showing the chart chosen in the
// model, the notes laid over its top edge, and the "No matches in loaded
// items" message over it when the name filter matches nothing loaded.
//
// Switching the chart replaces the chart widget, so no chart state (the
// ranked list's scope, a hovered item) survives a switch. refresh() follows
// every other model change. GUI thread only.

#include "core/state/Visualization.hpp"

#include <QStringList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace qv {

class ChartActions;
class QVCard;

class VisualizationStage : public QWidget {
    Q_OBJECT
public:
    explicit VisualizationStage(ChartActions& actions, QWidget* parent = nullptr);

    void refresh();

    Visualization shownVisualization() const { return shown_; }
    // The chart widget inside the card.
    QWidget* chart() const { return chart_; }
    bool showsNoMatches() const;
    QStringList notes() const;
    // The items the card offers to assistive technology (at most 200):
    // the shown folder's children for the charts without accessible items
    // of their own, else none.
    QStringList accessibleItemLabels() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void replaceChart();
    void placeOverlays();
    void applyTheme();

    ChartActions& actions_;
    Visualization shown_;
    QVCard* card_;
    QWidget* chart_ = nullptr;
    QWidget* notesBox_;
    QVBoxLayout* notesLayout_;
    QList<QLabel*> noteLabels_;
    QWidget* noMatches_;
    QLabel* noMatchesTitle_;
    QLabel* noMatchesText_;
    QLabel* noMatchesIcon_;
};

} // namespace qv
