#pragma once
// The screen of the home tab: a greeting, the scan that is loaded or running,
// three ways to start a scan, a summary of the developer storage found in the
// current scan, the growth and free-space goal cards, and links to the Review
// Queue, the saved comparisons and the storage explanation. Everything comes
// from the model; it is rebuilt when what it shows changes. GUI thread only.

#include "core/opportunities/QuickWin.hpp"
#include "ui/theme/QueuedCall.hpp"

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace qv {

class AppState;
class CleanupQueue;
class SnapScroll;

class HomeView : public QWidget {
    Q_OBJECT
public:
    explicit HomeView(AppState& state, QWidget* parent = nullptr);

    // The Review Queue: its count, its review sheet, its cleanup sessions.
    void setCleanupQueue(CleanupQueue* queue);

    // Bindings to what the application keeps elsewhere; unset ones count as
    // empty.
    std::function<std::vector<QuickWin>()> visibleQuickWins;
    std::function<bool()> hasHiddenRecommendations;
    // Slots for cards drawn by other screens; unset ones are left out.
    std::function<QWidget*(QWidget* parent)> growthCard;
    std::function<QWidget*(QWidget* parent)> goalCard;
    std::function<QWidget*(QWidget* parent)> recentCleanupResults;

    struct SummaryInput {
        bool hasScan = false;
        bool discovering = false;
        bool applyingVisibility = false;
        std::vector<QuickWin> visibleQuickWins;
        bool anyHidden = false;
    };
    // The developer-storage card's text.
    static QString developerSummary(const SummaryInput& input);

    void rebuild();
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRebuild();
    QWidget* currentScanCard();
    QWidget* startGrid();
    QWidget* developerCard();
    QWidget* links();
    QWidget* goalDisclosure();

    AppState& state_;
    CleanupQueue* cleanup_ = nullptr;
    SnapScroll* scroll_;
    QWidget* content_ = nullptr;
    QueuedCall rebuildLater_{this, [this] { rebuild(); }};
    bool goalOpen_ = false;
};

} // namespace qv
