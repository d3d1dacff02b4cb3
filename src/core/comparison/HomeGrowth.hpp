#pragma once
// The state of the home "What grew?" card, kept apart from the card so it
// survives the home screen's rebuilds and tests reach it without a window.
//
// Call scanChanged() with every new current scan (also none). It clears the
// held result and reads the volume identity of the scan's index in the
// background; a reading that arrives after a later scanChanged() belongs to a
// superseded scan and is dropped. compare() loads the baseline's folder sizes
// through the store, builds the current point and compares off the GUI
// thread, and keeps the result only while the same scan is current. GUI
// thread only.

#include "core/comparison/ScanSnapshot.hpp"
#include "core/comparison/SnapshotComparison.hpp"
#include "core/scan/ScanModels.hpp"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace qv {

class SnapshotStore;

class HomeGrowth : public QObject {
    Q_OBJECT
public:
    // The volume identity of an index file; may throw (read as none).
    using VolumeReader = std::function<std::optional<QString>(const QString& indexPath)>;

    enum class Content { noScan, noIndex, checking, noBaseline, baseline };

    explicit HomeGrowth(SnapshotStore& store, QObject* parent = nullptr);
    ~HomeGrowth() override;

    using PointMaker = std::function<ScanSnapshot(const ScanResult&)>;

    void setVolumeReader(VolumeReader reader) { readVolume_ = std::move(reader); }
    // Tests replace how the current scan becomes a comparison point.
    void setPointMaker(PointMaker maker) { makePoint_ = std::move(maker); }

    void scanChanged(const std::optional<ScanResult>& scan);

    Content content() const;
    // The newest matching saved point; none without one.
    std::optional<ScanSnapshot> baseline() const;
    // The held result when it belongs to the baseline shown now.
    const SnapshotComparison* shownReport() const;

    const std::optional<QString>& currentVolumeID() const { return currentVolumeID_; }
    bool volumeChecked() const { return volumeChecked_; }
    bool isComparing() const { return isComparing_; }
    const std::optional<SnapshotComparison>& report() const { return report_; }
    const std::optional<QString>& message() const { return message_; }

    // Compares the baseline with the current scan; nothing without a scan.
    void compare(const ScanSnapshot& baseline);

    // "Baseline: proj saved Dec 1, 2026 at 9:00 · 12 GB then."
    static QString baselineLine(const ScanSnapshot& baseline);

signals:
    void changed();

private:
    SnapshotStore& store_;
    VolumeReader readVolume_;
    PointMaker makePoint_;
    std::optional<ScanResult> scan_;
    quint64 scanGeneration_ = 0;
    std::optional<QString> currentVolumeID_;
    bool volumeChecked_ = false;
    std::optional<SnapshotComparison> report_;
    std::optional<ScanSnapshot> reportBaseline_;
    bool isComparing_ = false;
    std::optional<QString> message_;
    QThreadPool pool_;
};

} // namespace qv
