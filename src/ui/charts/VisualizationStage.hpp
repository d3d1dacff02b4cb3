#pragma once
// The centre of the Explore screen: one card showing the chart chosen in the
// model, the notes above it, and the "No matches in loaded items" message
// when the name filter matches nothing loaded: on a card of its own over the
// chart, in the part of it that is in view (below the ranked list's
// controls), so its text never mixes with the chart's.
//
// Switching the chart replaces the chart widget, so no chart state (the
// ranked list's scope, a hovered item) survives a switch. refresh() follows
// every other model change. GUI thread only.

#include "core/layout/Visualization.hpp"
#include "ui/charts/ChartAccessibility.hpp"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv {

class ChartActions;
class QVCard;

class VisualizationStage : public QWidget, public AccessibleItemSource {
    Q_OBJECT
public:
    explicit VisualizationStage(ChartActions& actions, QWidget* parent = nullptr);

    void refresh();

    Visualization shownVisualization() const { return shown_; }
    // The chart widget inside the card.
    QWidget* chart() const { return chart_; }
    bool showsNoMatches() const;
    QStringList notes() const;
    // The notes above the card, and the card holding the chart.
    QWidget* notesArea() const { return notesBox_; }
    QWidget* chartCard() const;
    // "Search for “…”" under the no-matches note: the same text on the
    // Search screen.
    QPushButton* searchButton() const { return searchButton_; }

    // For the charts without accessible items of their own, the stage
    // presents the first 200 children of the shown folder.
    bool presentsItems() const override;
    std::vector<DiskNodePtr> accessibleItems() override;
    QStringList accessibleItemActions() const override;
    void runAccessibleItemAction(const DiskNodePtr& node, const QString& action) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void replaceChart();
    // Shows a new chart of this type; refresh() refreshes it.
    template <typename View>
    void place();
    void placeOverlays();
    void applyTheme();

    ChartActions& actions_;
    Visualization shown_;
    QVCard* card_;
    QWidget* chart_ = nullptr;
    std::function<void()> refreshChart_;
    QWidget* notesBox_;
    QVBoxLayout* notesLayout_;
    QList<QLabel*> noteLabels_;
    QWidget* noMatches_;
    QLabel* noMatchesTitle_;
    QLabel* noMatchesText_;
    QLabel* noMatchesIcon_;
    QPushButton* searchButton_;
    QPointer<QScrollArea> page_;
};

} // namespace qv
