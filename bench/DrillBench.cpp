// `quorvane-bench drill INDEX [N]`: what a double-click on a folder costs
// before the frame can be drawn, over N random folders (default 200) of a
// saved scan's index and over the 100 folders holding the most entries: the page read (501 rows), the read of the levels below
// it that the chart draws (as the model does it, from the index alone: the
// worst case, with no in-memory tree to take them from) and the chart's
// layout. Two charts: Ranked Items and the treemap at the default chart
// depth 7. Prints p50, p99 and max in ms for each chart and set. Goal, for
// both sets: p50 <= 16 ms and p99 <= 50 ms.
//
//   quorvane-bench make-tree /tmp/tree 1000000
//   quorvane-bench scan --data-dir /tmp/qv /tmp/tree
//   quorvane-bench drill /tmp/qv/Indexes/<UUID>.sqlite 500

#include "Bench.hpp"

#include "core/layout/ExploreRules.hpp"
#include "core/layout/RankedItems.hpp"
#include "core/layout/TreemapScene.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/scan/ScanIndexReaders.hpp"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

using namespace qv;

// The stage a treemap gets in a 1280 × 800 window, rounded up.
const QSizeF kStage(1000, 560);

double percentile(std::vector<double> sorted, double p)
{
    std::sort(sorted.begin(), sorted.end());
    const size_t at = std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1) + 0.5));
    return sorted[at];
}

// One double-click: the page, the levels below it, the layout; in ms.
double drill(const QString& indexPath, const DiskNodePtr& folder, Visualization chart, size_t& nodes)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<DiskNodePtr> rows = ScanIndexReaders::children(indexPath, folder->path, 501, 0);
    rows.resize(std::min<size_t>(rows.size(), 500));
    std::unique_ptr<ScanIndexReaders::ChildrenCursor> cursor;
    const auto open = [&]() -> ScanIndexReaders::ChildrenCursor& {
        if (!cursor) {
            cursor = std::make_unique<ScanIndexReaders::ChildrenCursor>(indexPath);
        }
        return *cursor;
    };
    const LoadedSubtree::ChildrenReader read{
        [&](const QString& path, int limit, qint64 minBytes) { return open().children(path, limit, minBytes); },
        [&](const QString& path) { return open().childCount(path); }};
    const int depth = 7;
    const DiskNodePtr shown =
        LoadedSubtree::complete(folder, std::move(rows), ExploreRules::chartDetail(chart, depth), nullptr, read);
    if (chart == Visualization::treemap) {
        nodes += TreemapScene::build(shown, kStage, TreemapScene::clampDepth(depth)).size();
    } else {
        nodes += RankedItems::items(shown, RankedScope::thisFolder, QString()).size();
    }
    cursor.reset();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Times both charts over one set of folders and prints their figures.
bool timeSet(const QString& indexPath, const std::vector<DiskNodePtr>& folders)
{
    for (Visualization chart : {Visualization::topSizes, Visualization::treemap}) {
        std::vector<double> times;
        size_t nodes = 0;
        try {
            drill(indexPath, folders.front(), chart, nodes); // warm the page cache and the statements
            nodes = 0;
            for (const DiskNodePtr& folder : folders) {
                times.push_back(drill(indexPath, folder, chart, nodes));
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "drill: %s\n", error.what());
            return false;
        }
        std::printf("  %-14s p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%.0f items laid out per drill)\n",
                    chart == Visualization::treemap ? "Treemap" : "Ranked Items", percentile(times, 0.5),
                    percentile(times, 0.99), *std::max_element(times.begin(), times.end()),
                    double(nodes) / double(times.size()));
    }
    return true;
}

int drillBench(const QStringList& args)
{
    bool ok = args.size() == 1 || args.size() == 2;
    const int count = args.size() == 2 ? args[1].toInt(&ok) : 200;
    if (!ok || count < 1) {
        std::fprintf(stderr, "usage: quorvane-bench drill INDEX [N]\n");
        return 2;
    }
    const QString indexPath = args[0];
    std::vector<DiskNodePtr> folders;
    std::vector<DiskNodePtr> largest;
    try {
        ScanIndexReaders::OpenIndex index(indexPath);
        const QString select = "SELECT " + index.rowColumns() + " FROM entries WHERE directory=1 AND package=0";
        folders = index.db().query<DiskNodePtr>(select, {}, ScanIndexReaders::fullRow);
        largest = index.db().query<DiskNodePtr>(select + " ORDER BY files DESC, path LIMIT 100", {},
                                                ScanIndexReaders::fullRow);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "drill: %s\n", error.what());
        return 1;
    }
    if (folders.empty()) {
        std::fprintf(stderr, "drill: the index holds no folder\n");
        return 1;
    }
    std::mt19937 rng(2026);
    std::shuffle(folders.begin(), folders.end(), rng);
    folders.resize(std::min<size_t>(folders.size(), size_t(count)));

    // Uniform sampling meets mostly small folders; the largest are timed apart.
    const std::vector<std::pair<QString, const std::vector<DiskNodePtr>*>> sets{
        {QStringLiteral("%1 random folders").arg(folders.size()), &folders},
        {QStringLiteral("the %1 folders holding the most entries").arg(largest.size()), &largest},
    };
    for (const auto& [title, set] : sets) {
        std::printf("drill: %s, stage %g x %g, chart depth 7\n", qPrintable(title), kStage.width(),
                    kStage.height());
        if (!timeSet(indexPath, *set)) {
            return 1;
        }
    }
    return 0;
}

} // namespace

QV_BENCH("drill", "INDEX [N]: time a double-click on N random folders and the 100 largest (page, levels below, layout)", drillBench);
