#pragma once
// Sizes of a set of paths over time ("GrowthLedger.sqlite" in the data
// directory), and which of them grew since a given time.
//
// The tray guardian records one sample per AI-agent store on each refresh;
// the agent audit (in this process or in the command-line tool) reads the
// growth of the last 24 hours. Every call opens its own connection and blocks
// the calling thread; no thread affinity. A ledger object is cheap: make one
// per refresh.
//
// Table `growth_samples`:
//   id              INTEGER PRIMARY KEY AUTOINCREMENT
//   path            TEXT NOT NULL     the sampled path, unchanged
//   allocated_bytes INTEGER NOT NULL
//   recorded_at     INTEGER NOT NULL  whole seconds since 1970, truncated
// with the index idx_growth_path_time(path, recorded_at). Each recording
// deletes samples older than 30 days before its own time, so the window runs
// from the newest recording, not from the clock of a later read.
//
//   GrowthLedger ledger;                                  // the default file
//   ledger.record({{path, bytes}}, QDateTime::currentDateTimeUtc());
//   auto grown = ledger.topDeltas(now.addSecs(-86'400), 5);  // largest first

#include "core/comparison/GrowthDelta.hpp"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace qv {

class GrowthLedger {
public:
    struct Sample {
        QString path;
        qint64 allocatedBytes = 0;
    };

    static constexpr qint64 kRetentionSeconds = 2'592'000;

    // The ledger at databasePath, or at "GrowthLedger.sqlite" in the data
    // directory when absent. Touches no file.
    explicit GrowthLedger(std::optional<QString> databasePath = std::nullopt);

    const QString& databasePath() const { return databasePath_; }

    // Appends the samples at time `at` and prunes what is older than 30 days
    // before it, in one transaction: on a throw nothing of the call is kept.
    // An empty list creates no file. Throws SQLiteError or FileSystemError.
    void record(const std::vector<Sample>& samples, const QDateTime& at) const;

    // Paths whose last sample at or after `since` holds more bytes than their
    // first one there, largest growth first, at most `limit` rows. A missing
    // file gives an empty list and is not created. Throws SQLiteError.
    std::vector<GrowthDelta> topDeltas(const QDateTime& since, int limit) const;

private:
    QString databasePath_;
};

} // namespace qv
