#pragma once
// The store of comparison points ("snapshots.sqlite" in the data directory).
//
// The application model owns one, starts every save through capture() and
// reads whether a comparison point is being saved (work in progress blocks
// quitting) and the last messages. Main thread only; a save runs on the
// store's own worker and is applied back on the main thread, as are reading
// the list at start and deleting, so no database work blocks the GUI. Each
// operation opens its own connection; the store keeps none open. A row that
// cannot be decoded is moved to `unreadable_snapshots` at start (kept, not
// listed) and lastError says how many were set aside.
//
// Table `snapshots(id TEXT PRIMARY KEY, created REAL NOT NULL, payload BLOB
// NOT NULL, summary BLOB)`: the point as JSON in `payload`, the same point
// without folder sizes in `summary`; at most 30 rows after every save. An
// earlier "snapshots.json" (a JSON array of points) beside it is imported
// once, at the first start, and left where it is.
//
//   SnapshotStore store(dataDirectory);
//   store.capture(result);   // isSaving until the outcome is in lastNotice or lastError

#include "core/comparison/ScanSnapshot.hpp"
#include "core/scan/ScanModels.hpp"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <vector>

namespace qv {

class SnapshotStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
public:
    static constexpr int kKeptPoints = 30;

    // The store in the given folder (the data directory). Creates the table
    // when missing and reads the newest summaries in the background; isReady()
    // once they are published (snapshotsChanged). A failure is published in
    // lastError and leaves the list empty.
    explicit SnapshotStore(const QString& directory, QObject* parent = nullptr);
    bool isReady() const { return ready_; }
    ~SnapshotStore() override;

    QString directory() const { return directory_; }
    QString databasePath() const;

    // Summaries (no folder sizes) of the newest points, newest first, at most 30.
    const std::vector<ScanSnapshot>& snapshots() const { return snapshots_; }

    // True while a comparison point is being saved.
    bool isSaving() const { return isSaving_; }
    void setSaving(bool saving);

    std::optional<QString> lastError() const { return lastError_; }
    void setLastError(std::optional<QString> message);
    std::optional<QString> lastNotice() const { return lastNotice_; }
    void setLastNotice(std::optional<QString> message);

    // Saves the scan as a new comparison point: isSaving until the outcome is
    // published ("Comparison point saved for …" or "Snapshot was not saved: …").
    // While a save runs it does nothing and returns false.
    bool capture(const ScanResult& result);

    // Reads the full point (with folder sizes) of a listed summary and hands
    // it to done on the main thread while context lives; nothing, with the
    // reason in lastError, when it cannot be read.
    void load(const ScanSnapshot& snapshot, QObject* context, std::function<void(std::optional<ScanSnapshot>)> done);
    // Deletes a point; done (while context lives) gets true when the delete
    // ran (also when no row matched), false with the reason in lastError.
    void remove(const ScanSnapshot& snapshot, QObject* context = nullptr, std::function<void(bool)> done = {});

    // A comparison point of the scan: folder sizes from its index file when it
    // has one (throws what the index readers throw), else from the retained
    // tree. Any thread.
    static ScanSnapshot makeSnapshot(const ScanResult& result);
    // The point without its folder sizes.
    static ScanSnapshot summary(const ScanSnapshot& snapshot);

signals:
    void changed();
    void snapshotsChanged();
    void isSavingChanged();
    void lastErrorChanged();
    void lastNoticeChanged();

private:
    struct Opened {
        std::vector<ScanSnapshot> snapshots;
        std::optional<QString> error;
    };
    static Opened readList(const QString& directory);

    QString directory_;
    std::vector<ScanSnapshot> snapshots_;
    bool isSaving_ = false;
    std::optional<QString> lastError_;
    std::optional<QString> lastNotice_;
    bool ready_ = false;
    QThreadPool pool_;
};

} // namespace qv
