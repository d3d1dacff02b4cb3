/*
 * Turns a finished snapshot comparison into the strings and the capped row list that a view shows.
 * The functions keep no state and work from the comparison passed in, so texts built from the same
 * comparison and kind agree with each other. emptyMessage() and overflowNote() call visibleRows()
 * themselves instead of being told what is on screen. Totals come from the comparison's counts,
 * not from its rows.
 */
#include "core/comparison/ComparisonText.hpp"

#include "core/foundation/Formatters.hpp"

#include <QLocale>

#include <cstdlib>

namespace qv::ComparisonText {

namespace {
const QChar kMinus(0x2212);
}

// Expects a size of zero or more: a negative amount would fall into the "1 KB" branch, which is
// why callers with a signed change pass its magnitude. So 0 gives "Zero KB", and 1 and 999 both
// give "1 KB".
QString bytes(qint64 amount)
{
    if (amount == 0) {
        return QStringLiteral("Zero KB");
    }
    if (amount < 1000) {
        // Below a kilobyte the unit stays KB, rounded up so a change never reads as zero.
        return QStringLiteral("1 KB");
    }
    return ByteFormat::string(amount);
}

QString signedBytes(qint64 amount)
{
    // The sign is taken from the amount before its magnitude is formatted, so -300 becomes the
    // minus sign followed by "1 KB".
    const QString sign = amount > 0 ? QStringLiteral("+") : amount < 0 ? QString(kMinus) : QString();
    return sign + bytes(amount < 0 ? -amount : amount);
}

QString dateTime(const QDateTime& when)
{
    const QDateTime local = when.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ") +
           DateFormat::shortTime(when);
}

QString grouped(qint64 count) { return QLocale().toString(count); }

QString kindLabel(std::optional<FolderChangeKind> kind)
{
    return kind ? FolderChangeKinds::rawValue(*kind) : QStringLiteral("All changes");
}

QString filterLabel(FolderChangeKind kind, const SnapshotComparison& comparison)
{
    // Looked up with find, so a kind without an entry shows as 0 and the comparison's counts stay
    // untouched.
    const auto it = comparison.counts.find(kind);
    const qint64 count = it == comparison.counts.end() ? 0 : it->second;
    return kindLabel(kind) + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")");
}

// Keeps the order of comparison.rows and does no sorting. The cap counts matching rows, not rows
// looked at, so a kind whose first row stands at position 300 is still found.
std::vector<FolderDelta> visibleRows(const SnapshotComparison& comparison, std::optional<FolderChangeKind> kind)
{
    std::vector<FolderDelta> rows;
    for (const FolderDelta& row : comparison.rows) {
        if (rows.size() == kVisibleRows) {
            break;
        }
        if (!kind || row.kind == *kind) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Without a kind the counts are added up, giving 0 when there are none. For a given kind, a
// missing entry returns no value instead of 0, and overflowNote() then stays silent.
std::optional<qint64> selectionTotal(const SnapshotComparison& comparison, std::optional<FolderChangeKind> kind)
{
    if (!kind) {
        qint64 total = 0;
        for (const auto& [k, count] : comparison.counts) {
            total += count;
        }
        return total;
    }
    const auto it = comparison.counts.find(*kind);
    return it == comparison.counts.end() ? std::nullopt : std::optional<qint64>(it->second);
}

QString datesLine(const QDateTime& baseline, const QDateTime& current)
{
    return QStringLiteral("Baseline: ") + dateTime(baseline) + QStringLiteral(" → Current scan: ") + dateTime(current);
}

QString notNewerNote(const QDateTime& baseline, const QDateTime& current)
{
    // Equal times count as not newer, so comparing a scan with itself also shows the note.
    if (current > baseline) {
        return {};
    }
    return QStringLiteral("The current scan is not newer than this baseline. Scan the folder again to see "
                          "subsequent growth.");
}

QString totalLine(const SnapshotComparison& comparison)
{
    if (comparison.totalChange) {
        return signedBytes(*comparison.totalChange) + QStringLiteral(" measured size on disk");
    }
    return QStringLiteral("Partial coverage · ") + grouped(comparison.sharedFolderCount) +
           QStringLiteral(" folders measured in both scans. Missing folders are not labelled added or removed, and "
                          "an overall growth total is unavailable.");
}

QString emptyMessage(const SnapshotComparison& comparison, std::optional<FolderChangeKind> kind)
{
    if (!visibleRows(comparison, kind).empty()) {
        return {};
    }
    // Reached only when the list is empty. The advice to scan again needs both conditions; a
    // complete comparison, or a partial one that shares folders, gets the plain message below.
    if (comparison.sharedFolderCount == 0 && comparison.isPartial) {
        return QStringLiteral("No shared folders to compare. Run a more complete scan of the same folder.");
    }
    return QStringLiteral("No measured folder size changes in this category.");
}

QString overflowNote(const SnapshotComparison& comparison, std::optional<FolderChangeKind> kind)
{
    const std::optional<qint64> total = selectionTotal(comparison, kind);
    const qint64 shown = qint64(visibleRows(comparison, kind).size());
    // With 475 counted and 100 shown the note appears; with 100 of 100, or 12 of 12, nothing was
    // cut off and it stays empty.
    if (!total || shown >= *total) {
        return {};
    }
    return QStringLiteral("Showing the ") + QString::number(shown) + QStringLiteral(" largest of ") + grouped(*total) +
           QStringLiteral(" folder changes. Select a category to narrow the list.");
}

QString rowDetails(const FolderDelta& row)
{
    return kindLabel(row.kind) + QStringLiteral(" · ") + bytes(row.before) + QStringLiteral(" → ") + bytes(row.after);
}

QString growthHeader(const SnapshotComparison& comparison)
{
    // Tested first, so a partial comparison shows this notice even if a total is present.
    if (comparison.isPartial) {
        return QStringLiteral("One of these scans was partial or had unreadable locations, so missing folders are not "
                              "treated as deleted and the overall change is not shown.");
    }
    if (comparison.totalChange) {
        const qint64 total = *comparison.totalChange;
        // Zero takes the plus sign here and reads "+Zero KB", whereas signedBytes() gives zero no
        // sign.
        return QStringLiteral("Measured total change: ") + (total >= 0 ? QStringLiteral("+") : QString(kMinus)) +
               bytes(total < 0 ? -total : total);
    }
    return {};
}

} // namespace qv::ComparisonText
