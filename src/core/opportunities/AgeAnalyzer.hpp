#pragma once
// How old the measured bytes of a scan are: six age bands, one cell per
// calendar month of last modification, and the largest items untouched for
// a year. Pure; one pass over the tree; any thread (the tree must not change
// while it runs). Files and packages count at their own allocated size;
// plain folders and undated items (roll-ups) never count. What lies in a
// Trash counts in the bands and months (its bytes are still on the disk) but
// is never listed as untouched: it is on its way out already.
//
//   const AgeAnalysis age = AgeAnalyzer::analyze(*scan.root, QDateTime::currentDateTimeUtc());

#include "core/opportunities/AgeAnalysis.hpp"
#include "core/platform/TrashLocations.hpp"

#include <QDateTime>
#include <QStringList>

namespace qv::AgeAnalyzer {

// The band labels in display order (the dashes are en dashes).
const QStringList& bucketOrder();

inline constexpr qint64 kUntouchedMinimumBytes = 8'388'608;
inline constexpr size_t kUntouchedLimit = 80;

// The band label of an age of `seconds` (negative ages are the newest band).
QString bandLabel(double seconds);

// Always six buckets in band order (empty ones included), month cells
// ascending, and at most 80 untouched items (at least 8 MiB, modified
// strictly before one calendar year before now), largest first, ties in
// walk order, none inside a Trash. Month and year are taken in local time.
AgeAnalysis analyze(const DiskNode& root, const QDateTime& now,
                    const TrashLocations& trash = TrashLocations::current());

} // namespace qv::AgeAnalyzer
