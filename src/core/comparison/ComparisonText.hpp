#pragma once
// The texts and derived lists of the comparison dashboard and the home growth
// card, kept out of the widgets so tests read them without a window. Pure;
// any thread.

#include "core/comparison/SnapshotComparison.hpp"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace qv::ComparisonText {

inline constexpr size_t kVisibleRows = 100;

// Bytes in KB to TB, never plain bytes: "Zero KB", "1 KB", "1.5 MB".
QString bytes(qint64 amount);
// "+1.2 GB", "−300 KB" (U+2212), "Zero KB" for 0.
QString signedBytes(qint64 amount);
// The abbreviated date and short time of day in the user's locale.
QString dateTime(const QDateTime& when);
// Integer with the locale's digit grouping.
QString grouped(qint64 count);

// "All changes", or the kind's raw value.
QString kindLabel(std::optional<FolderChangeKind> kind);
// "Removed (12)"; 0 when counts has no entry.
QString filterLabel(FolderChangeKind kind, const SnapshotComparison& comparison);
// The first 100 rows of the kind, in rank order (all kinds when none).
std::vector<FolderDelta> visibleRows(const SnapshotComparison& comparison, std::optional<FolderChangeKind> kind);
// All counted folders of the selection; none for a kind without a count.
std::optional<qint64> selectionTotal(const SnapshotComparison& comparison, std::optional<FolderChangeKind> kind);

QString datesLine(const QDateTime& baseline, const QDateTime& current);
// The note shown when the current point is not newer; empty when it is.
QString notNewerNote(const QDateTime& baseline, const QDateTime& current);
// "+1.2 GB measured size on disk", or the partial-coverage notice.
QString totalLine(const SnapshotComparison& comparison);
// The message for an empty list; empty when rows are shown.
QString emptyMessage(const SnapshotComparison& comparison, std::optional<FolderChangeKind> kind);
// "Showing the 100 largest of 475 folder changes. …", or empty.
QString overflowNote(const SnapshotComparison& comparison, std::optional<FolderChangeKind> kind);
// "Changed · 1 KB → 3 KB".
QString rowDetails(const FolderDelta& row);

// The home card's header: the partial note, "Measured total change: +…", or empty.
QString growthHeader(const SnapshotComparison& comparison);

} // namespace qv::ComparisonText
