// `quorvane-bench dupsearch INDEX [RUNS]`: the duplicate search of a saved
// scan's index, as the application runs it. Two passes, each RUNS times
// (default 5), printing the median and the fastest:
// - candidates: every file of at least one byte that shares its size, read
//   from the index and sifted (Trash, repository stores) with a hasher that
//   reads nothing, so what is timed is the work done per candidate file;
// - search: the real search at the application's 64 KiB minimum, hashing.
//
//   quorvane-bench make-tree /tmp/tree 1000000
//   quorvane-bench scan --data-dir /tmp/qv /tmp/tree
//   quorvane-bench dupsearch /tmp/qv/Indexes/<UUID>.sqlite

#include "Bench.hpp"

#include "core/opportunities/DuplicateGroup.hpp"
#include "core/opportunities/OpportunityReaders.hpp"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

using namespace qv;

int dupSearchBench(const QStringList& args)
{
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: quorvane-bench dupsearch INDEX [RUNS]\n");
        return 2;
    }
    const int runs = args.size() == 2 ? std::max(1, args[1].toInt()) : 5;
    // Each file its own digest: no group forms, nothing is read.
    qint64 sifted = 0;
    const OpportunityReaders::FileHasher noRead = [&sifted](const QString& path, std::stop_token) {
        ++sifted;
        return std::optional<QString>(path);
    };
    const struct {
        const char* name;
        qint64 minSize;
        OpportunityReaders::FileHasher hasher;
    } passes[] = {{"candidates", 1, noRead}, {"search", 65'536, {}}};
    for (const auto& pass : passes) {
        std::vector<double> seconds;
        size_t groups = 0;
        try {
            for (int run = 0; run < runs; ++run) {
                sifted = 0;
                QElapsedTimer timer;
                timer.start();
                groups = OpportunityReaders::duplicateGroups(args[0], pass.minSize, {}, pass.hasher).size();
                seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "dupsearch: %s\n", error.what());
            return 1;
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("%-10s median %.3f s  fastest %.3f s  groups=%zu", pass.name, seconds[seconds.size() / 2],
                    seconds.front(), groups);
        if (!pass.hasher) {
            std::printf("\n");
        } else {
            std::printf("  files sifted in=%lld\n", static_cast<long long>(sifted));
        }
    }
    return 0;
}

} // namespace

QV_BENCH("dupsearch", "INDEX [RUNS]: the duplicate search over a scan's index, its per-file sifting and in whole",
         dupSearchBench);
