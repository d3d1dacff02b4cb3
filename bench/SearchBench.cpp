// Name search over a scan index, as the Search screen runs it without a
// locate database.
//
//   quorvane-bench search INDEX TEXT [RUNS]   (everywhere, 300 hits; first run and best of RUNS)

#include "Bench.hpp"

#include "core/search/IndexNameSearch.hpp"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

int search(const QStringList& args)
{
    bool ok = args.size() == 2 || args.size() == 3;
    const int runs = args.size() == 3 ? args[2].toInt(&ok) : 5;
    if (!ok || runs < 1) {
        std::fprintf(stderr, "usage: quorvane-bench search INDEX TEXT [RUNS]\n");
        return 2;
    }
    const QString index = args[0];
    qv::IndexNameSearch engine([index] { return std::optional<QString>(index); });
    const qv::NameSearchRequest request{args[1], qv::SearchScope::everywhere, QString(), 300};
    try {
        QElapsedTimer timer;
        timer.start();
        const auto hits = engine.search(request, {});
        const double first = double(timer.nsecsElapsed()) / 1e6;
        double best = first;
        for (int i = 1; i < runs; ++i) {
            timer.restart();
            engine.search(request, {});
            best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("hits=%zu first_ms=%.1f best_of_%d_ms=%.1f\n", hits.size(), first, runs, best);
    } catch (const qv::NameSearchError& error) {
        std::fprintf(stderr, "search failed: %s\n", error.message().toUtf8().constData());
        return 1;
    }
    return 0;
}

} // namespace

QV_BENCH("search", "INDEX TEXT [RUNS]", search);
