// `quorvane-bench layout [RUNS]`: lays out 3,000 children in every chart
// layout and prints the mean time of one layout in microseconds. Goal: each
// well under one 60 Hz frame (16,000 µs), since the charts lay out on the GUI
// thread at every rebuild.

#include "Bench.hpp"

#include "core/layout/ChartHitTest.hpp"
#include "core/layout/CirclePacker.hpp"
#include "core/layout/FlameLayout.hpp"
#include "core/layout/ReadableMindMap.hpp"
#include "core/layout/SquarifiedTreemap.hpp"
#include "core/layout/SunburstLayout.hpp"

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
        std::stable_sort(mid.begin(), mid.end(), [](auto& x, auto& y) { return x->allocatedSize > y->allocatedSize; });
        top.push_back(folderOf(std::move(mid)));
    }
    std::stable_sort(top.begin(), top.end(), [](auto& x, auto& y) { return x->allocatedSize > y->allocatedSize; });
    return folderOf(std::move(top));
}

volatile size_t sink = 0;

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
    std::mt19937 rng(2026);
    const auto children = spreadChildren(rng, 3000);
    std::vector<DiskNodePtr> equal;
    for (int i = 0; i < 3000; ++i) {
        equal.push_back(makeNode(4096));
    }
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

    const auto slices = qv::SunburstLayout::slices(deep, 3);
    const auto flame = qv::FlameLayout::bands(deep, 3);
    // Points whose item is found last or not at all: every slice or band is tried.
    measure("sunburst hit test, first slice (1,024)", runs * 10, [&] {
        return qv::ChartHitTest::sunburst(QPointF(641, 257.5), stageSize, slices) ? size_t(1) : size_t(0);
    }, "test");
    measure("flame hit test, miss (1,024 bands)", runs * 10, [&] {
        return qv::ChartHitTest::flame(QPointF(1, 799), stageSize, flame.rows, flame.depth) ? size_t(1) : size_t(0);
    }, "test");
    return 0;
}

} // namespace

QV_BENCH("layout", "[RUNS]: lay out 3,000 children in every chart layout", runLayoutBench);
