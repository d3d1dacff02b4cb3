#pragma once
// The Inspect screen's states while no scan is loaded: the live or cancelled
// scan (ProgressiveScanView) while a scan runs or a cancelled one is kept,
// else the first-run panel (EmptyScanView) while there is no scan; with a
// scan loaded it shows nothing of its own (the explorer draws the scan).
// While a saved scan is being reopened it shows nothing either.

#include <QWidget>

class QStackedLayout;

namespace qv {

class AppState;
class EmptyScanView;
class ProgressiveScanView;

class ScanStatesView : public QWidget {
    Q_OBJECT
public:
    enum class Shown { nothing, progress, empty };

    ScanStatesView(AppState& state, QWidget* parent = nullptr);

    Shown shown() const { return shown_; }
    ProgressiveScanView* progressView() const { return progress_; }
    EmptyScanView* emptyView() const { return empty_; }

    static Shown choose(bool isReopening, bool isScanning, bool hasCancelledProgress, bool hasScan);

private:
    void refresh();

    AppState& state_;
    QStackedLayout* stack_;
    QWidget* blank_;
    ProgressiveScanView* progress_;
    EmptyScanView* empty_;
    Shown shown_ = Shown::nothing;
};

} // namespace qv
