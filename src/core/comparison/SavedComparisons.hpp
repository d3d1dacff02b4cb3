#pragma once
// The state of the Saved Comparisons screen: the current scan made into a
// comparison point, which saved point is being compared, the comparison shown
// and the kind filter of its dashboard. Kept apart from the widgets so tests
// drive it without a window.
//
// The screen calls shown() when it appears and hidden() when it goes away,
// and scanChanged() with every new current scan. Building the current point,
// loading a baseline and comparing run off the GUI thread; each result is
// applied only while its request is current (a new request, a new scan or
// hiding the screen abandons it). The compared baseline itself is the
// application model's (`compareAgainst`), reached through Links. GUI thread
// only.
//
//   SavedComparisons screen(store, {getCompared, setCompared});
//   screen.shown(state.scan());
//   if (screen.canCompare(point)) screen.compareOrHide(point);

#include "core/comparison/ScanSnapshot.hpp"
#include "core/comparison/SnapshotComparison.hpp"
#include "core/scan/ScanModels.hpp"

#include <QObject>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <optional>

namespace qv {

class SnapshotStore;

class SavedComparisons : public QObject {
    Q_OBJECT
public:
    struct Links {
        std::function<std::optional<ScanSnapshot>()> compareAgainst;
        std::function<void(std::optional<ScanSnapshot>)> setCompareAgainst;
    };
    using PointMaker = std::function<ScanSnapshot(const ScanResult&)>;

    static inline const QString kPreparationError = QStringLiteral(
        "Could not prepare this scan for comparison. Reopen the saved scan or scan the folder again.");

    SavedComparisons(SnapshotStore& store, Links links, QObject* parent = nullptr);
    ~SavedComparisons() override;

    // Tests replace how the current point is built.
    void setPointMaker(PointMaker maker) { makePoint_ = std::move(maker); }

    void shown(const std::optional<ScanResult>& scan);
    void hidden();
    void scanChanged(const std::optional<ScanResult>& scan);

    const std::optional<ScanSnapshot>& currentSnapshot() const { return currentSnapshot_; }
    bool preparingCurrent() const { return preparingCurrent_; }
    const std::optional<QString>& preparationError() const { return preparationError_; }
    const std::optional<QUuid>& loadingSnapshotID() const { return loadingSnapshotID_; }
    const std::optional<SnapshotComparison>& comparison() const { return comparison_; }

    std::optional<FolderChangeKind> selectedKind() const { return selectedKind_; }
    void setSelectedKind(std::optional<FolderChangeKind> kind);

    // Whether the point measured another folder than the current scan (or
    // there is none): its card shows the folder hint.
    bool differentFolder(const ScanSnapshot& point) const;
    bool canCompare(const ScanSnapshot& point) const;
    // "Loading comparison…", "Hide comparison" or "Compare with current scan".
    QString compareTitle(const ScanSnapshot& point) const;
    // Whether the point's card shows the dashboard.
    bool showsDashboard(const ScanSnapshot& point) const;

    void compareOrHide(const ScanSnapshot& point);
    // Deletes through the store; clears the compared baseline when it was this point.
    void remove(const ScanSnapshot& point);

signals:
    void changed();

private:
    void prepare();
    bool sameScan(const std::optional<QUuid>& id) const;

    SnapshotStore& store_;
    Links links_;
    PointMaker makePoint_;
    std::optional<ScanResult> scan_;
    bool visible_ = false;
    quint64 preparation_ = 0;
    QUuid comparisonRequest_ = QUuid::createUuid();
    std::optional<ScanSnapshot> currentSnapshot_;
    bool preparingCurrent_ = false;
    std::optional<QString> preparationError_;
    std::optional<QUuid> loadingSnapshotID_;
    std::optional<SnapshotComparison> comparison_;
    std::optional<FolderChangeKind> selectedKind_;
    QThreadPool pool_;
};

} // namespace qv
