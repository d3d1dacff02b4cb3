// `quorvane-bench policy PATH [N]`: what the cleanup policy costs per item,
// as every stager, the duplicate cards and the mover ask it, over the first
// N files below PATH (default 20,000): the whole check (validate, with this
// program and a data folder of its own), and within it the look for a
// repository's store above the item (a RepositoryStores of its own per item,
// as validate keeps one). Prints microseconds per item, fastest of three runs.
//
//   quorvane-bench make-tree ~/bench-tree 200000
//   quorvane-bench policy ~/bench-tree

#include "Bench.hpp"

#include "core/cleanup/CleanupPolicy.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/RepositoryStores.hpp"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using namespace qv;

int policyBench(const QStringList& args)
{
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: quorvane-bench policy PATH [N]\n");
        return 2;
    }
    const qsizetype limit = args.size() == 2 ? std::max(1, args[1].toInt()) : 20'000;
    QStringList paths;
    QDirIterator it(args[0], QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext() && paths.size() < limit) {
        paths << it.next();
    }
    if (paths.isEmpty()) {
        std::fprintf(stderr, "policy: no files below %s\n", qPrintable(args[0]));
        return 1;
    }
    const QTemporaryDir data;
    const QString app = QCoreApplication::applicationDirPath();
    qsizetype refused = 0;
    qsizetype inStores = 0;
    const auto time = [&](const std::function<void(const QString&)>& check) {
        double best = 0;
        for (int run = 0; run < 3; ++run) {
            refused = 0;
            inStores = 0;
            QElapsedTimer timer;
            timer.start();
            for (const QString& path : paths) {
                check(path);
            }
            const double micros = double(timer.nsecsElapsed()) / 1e3 / double(paths.size());
            best = run == 0 ? micros : std::min(best, micros);
        }
        return best;
    };
    const double whole = time([&](const QString& path) {
        try {
            CleanupPolicy::validate(path, app, data.path());
        } catch (const CleanupPolicyError&) {
            ++refused;
        }
    });
    const qsizetype refusedByPolicy = refused;
    const double stores = time([&](const QString& path) { inStores += RepositoryStores().holding(path) ? 1 : 0; });
    std::printf("items=%lld validate_us=%.2f refused=%lld repository_look_us=%.2f in_stores=%lld\n",
                static_cast<long long>(paths.size()), whole, static_cast<long long>(refusedByPolicy), stores,
                static_cast<long long>(inStores));
    return 0;
}

} // namespace

QV_BENCH("policy", "PATH [N]: the cleanup policy's cost per item, and its look for a repository's store", policyBench);
