/*
 * Switches between three stacked pages: a blank one, scan progress and the empty start page. User
 * actions go from the pages to AppState, and its changed signal leads back to refresh, which picks
 * the page afresh from the current state. The pages are built once and reused.
 */
#include "ui/shell/ScanStatesView.hpp"

#include "core/state/AppState.hpp"
#include "ui/shell/EmptyScanView.hpp"
#include "ui/shell/ProgressiveScanView.hpp"

#include <QDir>
#include <QStackedLayout>

namespace qv {

ScanStatesView::ScanStatesView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), stack_(new QStackedLayout(this)), blank_(new QWidget(this)),
      progress_(new ProgressiveScanView(this)), empty_(new EmptyScanView(this))
{
    stack_->addWidget(blank_);
    stack_->addWidget(progress_);
    stack_->addWidget(empty_);

    connect(progress_, &ProgressiveScanView::cancelScan, this, [this] { state_.cancelScan(); });
    connect(progress_, &ProgressiveScanView::scanAgain, this, [this] { state_.retryCancelledScan(); });
    connect(progress_, &ProgressiveScanView::dismiss, this, [this] { state_.setCancelledProgress(std::nullopt); });
    connect(empty_, &EmptyScanView::scanFullComputer, this, [this] { state_.scanFullMac(); });
    connect(empty_, &EmptyScanView::scanHomeFolder, this,
            [this] { state_.startScan(QDir::homePath(), false, false, false); });
    connect(empty_, &EmptyScanView::chooseFolder, this, [this] { state_.chooseFolder(); });

    connect(&state_, &AppState::changed, this, &ScanStatesView::refresh);
    refresh();
}

// The order of the tests sets the priority. Reopening wins over everything, and a cancelled scan's
// progress wins over an existing scan: with only hasCancelledProgress and hasScan true, the result
// is progress until the user dismisses it.
ScanStatesView::Shown ScanStatesView::choose(bool isReopening, bool isScanning, bool hasCancelledProgress, bool hasScan)
{
    if (isReopening) {
        return Shown::nothing;
    }
    if (isScanning || hasCancelledProgress) {
        return Shown::progress;
    }
    return hasScan ? Shown::nothing : Shown::empty;
}

void ScanStatesView::refresh()
{
    shown_ = choose(state_.isReopeningScan(), state_.isScanning(), state_.cancelledProgress().has_value(),
                    state_.scan().has_value());
    switch (shown_) {
    case Shown::progress:
        // Live progress is preferred, and the cancelled scan's figures are used when there is
        // none.
        progress_->setState(state_.isScanning(),
                            state_.progress() ? state_.progress() : state_.cancelledProgress());
        stack_->setCurrentWidget(progress_);
        break;
    case Shown::empty:
        stack_->setCurrentWidget(empty_);
        break;
    case Shown::nothing:
        // Nothing to show still needs a page, since a stacked layout would otherwise keep the
        // previous one visible.
        stack_->setCurrentWidget(blank_);
        break;
    }
}

} // namespace qv
