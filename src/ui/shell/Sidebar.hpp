#pragma once
// The left column of the main window: the product header, the navigation
// with the Review Queue entry, the tools, the three scan buttons, the recent
// scans and the summary sections (disk storage, current view, review
// candidates, file types). It keeps no state of its own beyond the review
// opportunity it is explaining; it is rebuilt when what it shows changes,
// the keyboard focus staying on the same row. Its rows and buttons follow the
// top bar in the Tab order, top to bottom; Down and Up move between them.
// While on screen it re-reads the storage volume's capacity at once and then
// every 3 seconds. GUI thread only.

#include "core/history/RecentScansStore.hpp"
#include "core/history/ScanStore.hpp"
#include "core/opportunities/QuickWin.hpp"
#include "core/scan/ScanModels.hpp"
#include "core/state/AppTab.hpp"
#include "ui/theme/QueuedCall.hpp"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QProxyStyle;
class QVBoxLayout;

namespace qv {

class AppState;
class CleanupQueue;
class ReviewGuidePopover;
class SnapScroll;

class Sidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCapacityRefreshMs = 3000;

    explicit Sidebar(AppState& state, QWidget* parent = nullptr);
    ~Sidebar() override;

    // The Review Queue: its count, its review sheet, the guide's staging.
    void setCleanupQueue(CleanupQueue* queue);

    // Bindings to what the application keeps elsewhere; unset ones show
    // nothing (no saved scans, no review candidates).
    // The newest saved scan whose root is exactly the path.
    std::function<std::optional<PersistedScan>(const QString& path)> savedScanLookup;
    std::function<void(const PersistedScan&)> reopenSavedScan;
    std::function<void(const PersistedScan&)> deleteSavedScan;
    std::function<std::vector<QuickWin>()> reviewCandidates;

    // Rebuilds now (otherwise done after each published change).
    void rebuild();

    // The context menu of a recent folder's row.
    std::unique_ptr<QMenu> recentMenu(const RecentScan& entry);

    // Opens the review guide for an opportunity (a Review Candidates row).
    void openReviewGuide(const QuickWin& opportunity);
    ReviewGuidePopover* reviewGuide() const;

    // Used bytes of a volume: capacity − free, never below 0.
    static qint64 usedBytes(const VolumeInfo& volume);
    // Used bytes over capacity; 0 without capacity.
    static double usedFraction(const VolumeInfo& volume);
    // "n item" / "n items".
    static QString itemCountText(qint64 count);

    QWidget* content() const { return content_; }
    // At least as wide as the column's widest row needs, its scan buttons'
    // titles on one line and its scroll bar beside it: the column never
    // scrolls sideways, so a narrower pane would cut the rows' titles.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRebuild();
    // Puts the column's controls in the Tab order where the column stands.
    void orderTabStops();
    // The column's Tab stops, top to bottom.
    std::vector<QWidget*> tabStops() const;
    // The new column's stop for a stop of the old one: the same row, else
    // the one at its place.
    QWidget* sameStop(const QWidget* old, int index) const;
    void attachSlimScrollBar();
    // Opens or closes the review guide as the model's opportunity under
    // review changes.
    void syncReviewGuide();
    std::optional<PersistedScan> savedScan(const QString& path) const;

    QWidget* header();
    QWidget* navigationRow(AppTab tab, QWidget* parent);
    QWidget* navigationBlock();
    QWidget* toolsBlock();
    QWidget* scanButtons();
    QWidget* recentsSection();
    QWidget* storageSection();
    QWidget* currentViewSection();
    QWidget* quickWinsSection(const std::vector<QuickWin>& wins);
    QWidget* fileTypesSection();

    AppState& state_;
    CleanupQueue* cleanup_ = nullptr;
    SnapScroll* scroll_;
    QProxyStyle* slimStyle_ = nullptr;
    QWidget* content_ = nullptr;
    std::optional<VolumeInfo> builtVolume_; // the storage volume the column was last built with
    QueuedCall rebuildLater_;
    QTimer capacityTimer_;
    QPointer<ReviewGuidePopover> guide_;
};

} // namespace qv
