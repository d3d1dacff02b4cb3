// `quorvane-bench layout [RUNS]`: lays out 3,000 children in every chart
// layout and prints the mean time of one layout in microseconds. Goal: each
// well under one 60 Hz frame (16,000 µs), since the charts lay out on the GUI
// thread at every rebuild. Also the name filter over a scan tree of 180,000
// items, which runs on the GUI thread at every keystroke: each list well
// under a tenth of a second.

#include "Bench.hpp"

#include "core/layout/ChartFilter.hpp"
#include "core/layout/ChartHitTest.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/layout/RankedItems.hpp"
#include "core/layout/CirclePacker.hpp"
#include "core/layout/FlameLayout.hpp"
#include "core/layout/ReadableMindMap.hpp"
#include "core/layout/SquarifiedTreemap.hpp"
#include "core/layout/SunburstLayout.hpp"
#include "core/scan/LoadedSubtree.hpp"

#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

namespace {

using qv::DiskNode;
using qv::DiskNodePtr;

// A node counts as a directory exactly when it has children. The name and path come from the size,
// so nodes of equal size share both and differ only by id. The initialisers run in the order
// written, so children is tested before the last one moves it away.
DiskNodePtr makeNode(qint64 size, std::vector<DiskNodePtr> children = {})
{
    const QString name = QStringLiteral("n%1").arg(size);
    return DiskNode::create({.id = QUuid::createUuid(), .path = QStringLiteral("/bench/") + name, .name = name,
                             .isDirectory = !children.empty(), .logicalSize = size, .allocatedSize = size,
                             .fileCount = 1, .children = std::move(children)});
}

// `count` sizes over six orders of magnitude, largest first, as the scanner delivers them.
std::vector<DiskNodePtr> spreadChildren(std::mt19937& rng, int count)
{
    // Drawing the exponent rather than the size spreads the sizes evenly over the magnitudes: 3
    // gives 1,000 bytes, 6 gives 1,000,000, and 9 is the upper bound. The generator is passed by
    // reference, so successive calls give different sizes.
    std::uniform_real_distribution<double> exponent(3, 9);
    std::vector<qint64> sizes;
    for (int i = 0; i < count; ++i) {
        sizes.push_back(static_cast<qint64>(std::pow(10.0, exponent(rng))));
    }
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    std::vector<DiskNodePtr> nodes;
    for (qint64 s : sizes) {
        nodes.push_back(makeNode(s));
    }
    return nodes;
}

// Keeps a folder's size equal to the sum of its children. An empty list would give a file of size
// 0, not an empty folder.
DiskNodePtr folderOf(std::vector<DiskNodePtr> children)
{
    qint64 total = 0;
    for (const auto& c : children) {
        total += c->allocatedSize;
    }
    return makeNode(total, std::move(children));
}

// 14 folders of 14 folders of 14 files: 2,954 items below the root.
DiskNodePtr deepTree(std::mt19937& rng)
{
    std::vector<DiskNodePtr> top;
    for (int a = 0; a < 14; ++a) {
        std::vector<DiskNodePtr> mid;
        for (int b = 0; b < 14; ++b) {
            mid.push_back(folderOf(spreadChildren(rng, 14)));
        }
        // Each folder's total depends on its random files, so the folders come out in no order and
        // must be sorted to stand largest first, as the files inside them already do.
        std::stable_sort(mid.begin(), mid.end(), [](auto& x, auto& y) { return x->allocatedSize > y->allocatedSize; });
        top.push_back(folderOf(std::move(mid)));
    }
    std::stable_sort(top.begin(), top.end(), [](auto& x, auto& y) { return x->allocatedSize > y->allocatedSize; });
    return folderOf(std::move(top));
}

// A home of 180,000 files: 30 folders of 60 folders of 100 photos, one name
// in ten accented; paths as a scan gives them.
DiskNodePtr homeTree()
{
    auto node = [](const QString& path, qint64 size, std::vector<DiskNodePtr> children) {
        // Read before children is moved into the node below.
        const bool folder = !children.empty();
        return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .isDirectory = folder, .logicalSize = size, .allocatedSize = size, .fileCount = 1,
                                 .children = std::move(children)});
    };
    std::vector<DiskNodePtr> top;
    for (int a = 0; a < 30; ++a) {
        const QString folder = QStringLiteral("/home/u/Folder %1").arg(a);
        std::vector<DiskNodePtr> mid;
        for (int b = 0; b < 60; ++b) {
            const QString album = folder + QStringLiteral("/Album %1").arg(b);
            std::vector<DiskNodePtr> files;
            for (int c = 0; c < 100; ++c) {
                const QString name = c % 10 == 0 ? QStringLiteral("Caf\u00e9 %1.jpg").arg(c) : QStringLiteral("IMG_%1.jpg").arg(c);
                // The size falls as c rises, so the files are already largest first. The factors
                // 100 down to 1 add up to 5,050, which gives the album's size below. With a=1 and
                // b=2 the first file has 409,603 bytes and the album 20,685,100.
                files.push_back(node(album + '/' + name, 4096 * (100 - c) + a + b, {}));
            }
            mid.push_back(node(album, 4096 * 5050 + 100 * (a + b), std::move(files)));
        }
        top.push_back(node(folder, qint64(60) * 4096 * 5050, std::move(mid)));
    }
    // The product is 37,232,640,000, beyond a 32-bit int, so the first factor is widened before
    // multiplying.
    return node("/home/u", qint64(1800) * 4096 * 5050, std::move(top));
}

// Takes in every result; as it is volatile, the compiler must carry out the writes and cannot drop
// a layout as unused.
volatile size_t sink = 0;

// Calls the layout runs + 1 times; the first call is untimed. The printed time is the mean, so 200
// runs in 300 ms show 1,500 µs. The number in brackets is what the last run returned, such as a
// count of items, and shows that the layout produced something. runs must be at least 1, as it is
// the divisor.
void measure(const char* name, int runs, const std::function<size_t()>& layout, const char* unit = "layout")
{
    sink = sink + layout(); // warm up
    const auto start = std::chrono::steady_clock::now();
    size_t produced = 0;
    for (int i = 0; i < runs; ++i) {
        produced = layout();
        sink = sink + produced;
    }
    const double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / runs;
    std::printf("  %-40s %10.1f µs per %s  (%zu)\n", name, micros, unit, produced);
}

int runLayoutBench(const QStringList& args)
{
    int runs = 200;
    if (!args.isEmpty()) {
        bool ok = false;
        runs = args.first().toInt(&ok);
        if (!ok || runs < 1) {
            std::fprintf(stderr, "usage: quorvane-bench layout [RUNS]\n");
            return 2;
        }
    }
    // The fixed seed repeats the same sizes on every start. The flat list and the deep tree draw
    // from this one generator in turn, so swapping them or changing a count alters the data that
    // follows.
    std::mt19937 rng(2026);
    const auto children = spreadChildren(rng, 3000);
    std::vector<DiskNodePtr> equal;
    for (int i = 0; i < 3000; ++i) {
        equal.push_back(makeNode(4096));
    }
    // Copies only the vector of shared nodes, so children stays usable for the layouts that take
    // the bare list.
    const DiskNodePtr wide = folderOf(children);
    const DiskNodePtr deep = deepTree(rng);
    const QRectF stage(0, 0, 1280, 800);
    const QSizeF stageSize = stage.size();

    std::printf("layout: 3,000 children, %d runs each, stage %g x %g\n", runs, stage.width(), stage.height());
    measure("treemap (3,000 sizes)", runs, [&] { return qv::SquarifiedTreemap::layout(children, stage).size(); });
    measure("treemap (3,000 equal sizes)", runs, [&] { return qv::SquarifiedTreemap::layout(equal, stage).size(); });
    measure("bubbles (3,000 sizes)", runs, [&] { return qv::CirclePacker::pack(children, stage).size(); });
    measure("bubbles (equal sizes, 3840 x 2160)", runs,
            [&] { return qv::CirclePacker::pack(equal, QRectF(0, 0, 3840, 2160)).size(); });
    measure("sunburst (folder of 3,000)", runs, [&] { return qv::SunburstLayout::slices(wide, 3).size(); });
    measure("sunburst (2,954-item tree, depth 3)", runs, [&] { return qv::SunburstLayout::slices(deep, 3).size(); });
    measure("flame (folder of 3,000)", runs, [&] { return qv::FlameLayout::bands(wide, 3).rows.size(); });
    measure("flame (2,954-item tree, depth 3)", runs, [&] { return qv::FlameLayout::bands(deep, 3).rows.size(); });
    measure("mind map (folder of 3,000)", runs, [&] { return qv::ReadableMindMap(wide, {}).branches.size(); });
    measure("mind map (2,954-item tree)", runs, [&] { return qv::ReadableMindMap(deep, {}).branches.size(); });

    // The name filter: the scan tree and the copy Ranked Items shows of it.
    const DiskNodePtr tree = homeTree();
    // The tree itself is passed as the source in memory and the reader is left empty, so no index
    // is involved.
    const DiskNodePtr copy = qv::LoadedSubtree::complete(
        tree, tree->children, qv::ExploreRules::chartDetail(qv::Visualization::topSizes, 1), tree, {});
    // The filter walks far more items than a layout, so it gets a fortieth of the runs but at
    // least two: 200 gives 5, while 40 would give 1 and is raised to 2.
    const int filterRuns = std::max(runs / 40, 2);
    std::printf("name filter: 180,000 files in 1,830 folders, %d runs each\n", filterRuns);
    for (const auto& [scope, label] : {std::pair{qv::RankedScope::thisFolder, "In this folder"},
                                       std::pair{qv::RankedScope::filesAnywhere, "Loaded files"},
                                       std::pair{qv::RankedScope::foldersAnywhere, "Loaded folders"}}) {
        // File numbers in homeTree stop at 99, so no name contains the first query. The second
        // corresponds to Café 90.jpg, one file in each album, once case is set aside.
        for (const QString& query : {QStringLiteral("IMG_9999"), QStringLiteral("caf\u00e9 9")}) {
            // Kept in a variable because measure receives only a pointer to its characters.
            const std::string name = std::string("Ranked Items, ") + label + ", \"" + query.toStdString() + "\"";
            measure(name.c_str(), filterRuns, [&] { return qv::RankedItems::items(copy, scope, query, tree).size(); },
                    "list");
        }
    }
    // Uses the query that occurs in no name, so no match can end the search early.
    measure("no-matches message, \"IMG_9999\"", filterRuns,
            [&] { return qv::ChartFilter::showsNoMatches(copy.get(), QStringLiteral("IMG_9999"), tree) ? 1u : 0u; },
            "check");

    // Both layouts are computed once out here, so that the tests below time the lookup alone. A
    // single lookup is short, hence ten times the runs.
    const auto slices = qv::SunburstLayout::slices(deep, 3);
    const auto flame = qv::FlameLayout::bands(deep, 3);
    // Points whose item is found last or not at all: every slice or band is tried.
    measure("sunburst hit test, first slice (1,024)", runs * 10, [&] {
        // The stage's centre is (640, 400), so this point lies 1 px to its right and 142.5 px
        // above it.
        return qv::ChartHitTest::sunburst(QPointF(641, 257.5), stageSize, slices) ? size_t(1) : size_t(0);
    }, "test");
    measure("flame hit test, miss (1,024 bands)", runs * 10, [&] {
        // One pixel in from the left and bottom edges of the stage.
        return qv::ChartHitTest::flame(QPointF(1, 799), stageSize, flame.rows, flame.depth) ? size_t(1) : size_t(0);
    }, "test");
    return 0;
}

} // namespace

// runLayoutBench sits in the unnamed namespace, so other files can reach it only through this
// registration.
QV_BENCH("layout", "[RUNS]: lay out 3,000 children in every chart layout", runLayoutBench);
