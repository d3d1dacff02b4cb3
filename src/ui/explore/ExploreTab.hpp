#pragma once
// The Explore screen: what the window shows for the scan tab. From the model
// alone it picks the reopening panel, the progress of a running or cancelled
// scan, the first-run panel, or the scan itself: the notices, the header, the
// folder paging controls and a scroll area with the opportunities strip and
// the chart stage. The inspector pane sits beside it while the model asks
// for it and a scan is present.
//
// The theme comes from the window (ThemeEnvironment). The screen follows the
// signals of the model parts it shows (scan session, navigation, analyses,
// the inspector flag); it keeps no state of its own beyond its widgets.
//
//   auto* explore = new qv::ExploreTab(model, services);
//   explore->setInspector(new InspectorPanel(model));   // when one exists

#include "ui/charts/ChartServices.hpp"
#include "ui/theme/QueuedCall.hpp"

#include <QUuid>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace qv {

class AppState;
class ChartActions;
class EmptyScanView;
class ExploreHeader;
class ProgressiveScanView;
class QVSplitView;
class RememberedScrollPosition;
class ReviewOpportunitiesStrip;
class SnapScroll;
class VisualizationStage;
struct ScanCoverage;

class ExploreTab : public QWidget {
    Q_OBJECT
public:
    enum class Centre { reopening, progress, empty, explore };

    explicit ExploreTab(AppState& state, ChartServices services = {}, QWidget* parent = nullptr);
    ~ExploreTab() override;

    void refresh();
    // Asks for one refresh at the end of this event-loop turn: a burst of
    // model changes (a scan start publishes dozens) rebuilds the screen once.
    void scheduleRefresh();
    // How many times refresh() ran: the screen's rebuild count.
    int rebuildCount() const { return rebuilds_; }

    // The evidence inspector to show in the side pane (the tab takes it).
    void setInspector(QWidget* inspector);

    Centre centre() const;
    bool inspectorShown() const;
    ExploreHeader* header() const { return header_; }
    VisualizationStage* stage() const { return stage_; }
    ReviewOpportunitiesStrip* strip() const { return strip_; }
    QWidget* stageFrame() const { return stageFrame_; }
    QLabel* lowStorageNotice() const { return lowStorage_; }
    QLabel* estimateNotice() const { return estimate_; }
    QToolButton* coverageToggle() const { return coverageToggle_; }
    QWidget* coverageDetails() const { return coverageDetails_; }
    QWidget* loadingRow() const { return loading_; }
    QPushButton* pagingButton() const { return paging_; }
    ChartActions& actions() const { return *actions_; }

    // The height the scroll area shows at once.
    int visibleStageAreaHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildCoverage();
    // Why the unreadable items of a scan were skipped, and which they are.
    void showUnreadableItems(const ScanCoverage& coverage);
    void refreshStage();
    void showProgress();
    void fitStage();

    AppState& state_;
    int rebuilds_ = 0;
    QueuedCall refreshLater_{this, [this] { refresh(); }};
    std::unique_ptr<ChartActions> actions_;
    QVSplitView* split_;
    QWidget* inspector_ = nullptr;
    QStackedWidget* centre_;
    QWidget* reopening_;
    ProgressiveScanView* progress_;
    EmptyScanView* empty_;
    QWidget* column_;
    QLabel* lowStorage_;
    ExploreHeader* header_;
    QLabel* estimate_;
    QToolButton* coverageToggle_;
    QWidget* coverageDetails_;
    QVBoxLayout* coverageLayout_;
    QUuid coverageScan_;
    QWidget* loading_;
    QPushButton* paging_;
    SnapScroll* scroll_;
    ReviewOpportunitiesStrip* strip_;
    QWidget* stageFrame_;
    QWidget* strut_;
    VisualizationStage* stage_;
    RememberedScrollPosition* memory_;
};

} // namespace qv
