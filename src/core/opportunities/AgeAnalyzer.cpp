/*
 * Sorts the dated files and packages of a tree by age in a single walk. Each item is added to one
 * of six bands by its exact age and to a month cell by its local date; large old items outside a
 * Trash are also noted as raw pointers. After the walk the months are moved out in key order, and
 * the noted items are sorted, cut to the limit and turned into owning pointers.
 */
#include "core/opportunities/AgeAnalyzer.hpp"

#include <algorithm>
#include <array>
#include <map>

namespace qv::AgeAnalyzer {

const QStringList& bucketOrder()
{
    // The positions are a contract: bandIndex() returns indexes into this list, and analyze()
    // sizes its array to match.
    static const QStringList order{QStringLiteral("Last 7 days"),  QStringLiteral("8–30 days"),
                                   QStringLiteral("1–3 months"),  QStringLiteral("3–12 months"),
                                   QStringLiteral("1–2 years"),   QStringLiteral("Over 2 years")};
    return order;
}

namespace {

// Upper edges belong to the younger band: 604,800 s is exactly 7 days and gives 0, while 604,801 s
// gives 1.
int bandIndex(double seconds)
{
    const double days = seconds / 86'400.0;
    if (days <= 7) {
        return 0;
    }
    if (days <= 30) {
        return 1;
    }
    if (days <= 91) {
        return 2;
    }
    if (days <= 365) {
        return 3;
    }
    if (days <= 730) {
        return 4;
    }
    return 5;
}

} // namespace

QString bandLabel(double seconds)
{
    return bucketOrder()[bandIndex(seconds)];
}

AgeAnalysis analyze(const DiskNode& root, const QDateTime& now, const TrashLocations& trash)
{
    std::array<AgeBucket, 6> buckets;
    for (int i = 0; i < 6; ++i) {
        buckets[size_t(i)].id = bucketOrder()[i];
        buckets[size_t(i)].label = bucketOrder()[i];
    }
    QDateTime cutoff = now.addYears(-1);
    if (!cutoff.isValid()) {
        cutoff = now;
    }
    // The numeric key puts month 2 before month 10 of a year, which the unpadded text ids would
    // not.
    std::map<std::pair<int, int>, MonthCell> months;
    std::vector<const DiskNode*> untouched;

    root.walk([&](const DiskNode& node) {
        if ((node.isDirectory && !node.isPackage) || !node.modified || !node.modified->isValid()) {
            return;
        }
        const QDateTime& modified = *node.modified;
        // Milliseconds keep sub-second dates exact at the band edges.
        const double seconds = double(modified.msecsTo(now)) / 1000.0;
        AgeBucket& bucket = buckets[size_t(bandIndex(seconds))];
        bucket.bytes += node.allocatedSize;
        bucket.count += 1;

        const QDate date = modified.toLocalTime().date();
        if (date.isValid()) {
            MonthCell& cell = months[{date.year(), date.month()}];
            // An empty id marks a cell that the lookup has just created.
            if (cell.id.isEmpty()) {
                cell.year = date.year();
                cell.month = date.month();
                cell.id = QString::number(date.year()) + QLatin1Char('-') + QString::number(date.month());
            }
            cell.bytes += node.allocatedSize;
            cell.count += 1;
        }
        if (modified < cutoff && node.allocatedSize >= kUntouchedMinimumBytes && !trash.contains(node.path)) {
            untouched.push_back(&node);
        }
    });

    AgeAnalysis analysis;
    analysis.buckets.assign(buckets.begin(), buckets.end());
    for (auto& [key, cell] : months) {
        analysis.months.push_back(std::move(cell));
    }
    std::stable_sort(untouched.begin(), untouched.end(), LargerFirst());
    // Cut only after sorting, so the largest items are the ones kept.
    if (untouched.size() > kUntouchedLimit) {
        untouched.resize(kUntouchedLimit);
    }
    for (const DiskNode* node : untouched) {
        // shared_from_this() needs nodes already owned by a shared_ptr; the result then keeps them
        // alive.
        analysis.untouched.push_back(std::const_pointer_cast<DiskNode>(node->shared_from_this()));
    }
    return analysis;
}

} // namespace qv::AgeAnalyzer
