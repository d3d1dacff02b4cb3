// quorvane-bench filetypes PATH
// Scans PATH, then times the sidebar's file-type breakdown both ways in one
// run: over the bounded tree in memory (the earlier road, where roll-ups
// count as Other) and over every file the scan index holds (the road the
// sidebar and Explore's By type share now). Best of five each, in ms, and
// the Other figure of each.

#include "Bench.hpp"

#include "core/scan/DiskScanner.hpp"
#include "core/scan/FileTypeBreakdown.hpp"
#include "core/scan/ScanIndexReaders.hpp"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

template <typename Work>
double bestOfFive(const Work& work)
{
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

int fileTypesBench(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quorvane-bench filetypes PATH\n");
        return 2;
    }
    try {
        const qv::ScanResult scan = qv::DiskScanner().scan(args[0], qv::ScanConfiguration::defaults(),
                                                           qv::DiskScanner::defaultIndexFactory());
        if (!scan.indexPath) {
            std::fprintf(stderr, "the scan kept no index\n");
            return 1;
        }
        qv::FileTypeBreakdown tree;
        qv::FileTypeBreakdown index;
        const double treeMs = bestOfFive([&] { tree = qv::FileTypeAnalyzer::analyze(*scan.root); });
        const double indexMs = bestOfFive([&] {
            qv::ScanIndexReaders::OpenIndex open(*scan.indexPath);
            const QString root = qv::ScanIndexReaders::resolvedPath(scan.root->path);
            index = qv::FileTypeAnalyzer::analyze([&](const std::function<void(const qv::DiskNodePtr&)>& visit) {
                qv::ScanIndexReaders::filesBelow(open, root, visit);
            });
        });
        const auto other = [](const qv::FileTypeBreakdown& b) {
            return static_cast<long long>(b.slices[size_t(qv::FileCategory::other)].bytes);
        };
        std::printf("files=%lld tree_ms=%.2f index_ms=%.2f tree_other=%lld index_other=%lld total=%lld\n",
                    static_cast<long long>(scan.filesWalked), treeMs, indexMs, other(tree), other(index),
                    static_cast<long long>(index.total));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "filetypes failed: %s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace

QV_BENCH("filetypes", "PATH: the file-type breakdown over the tree and over the index", fileTypesBench);
