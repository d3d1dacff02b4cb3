// quorvane-bench dups PATH
// Groups the regular files below PATH by size, hashes every file whose size
// is shared (never one with a unique size) on all cores with the duplicate
// finder's hasher, and in the same run times `sha256sum` over the same files
// on one core, so the per-core figures compare like for like. Both passes
// read from a warm page cache.

#include "Bench.hpp"

#include "core/opportunities/DuplicateFinder.hpp"
#include "core/opportunities/DuplicateGroup.hpp"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include <sched.h>

namespace {

int dupsBench(const QStringList& args)
{
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quorvane-bench dups PATH\n");
        return 2;
    }
    QHash<qint64, QStringList> bySize;
    qint64 files = 0;
    QDirIterator it(args[0], QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const qint64 size = it.fileInfo().size();
        if (size >= 65'536) {
            bySize[size] << it.filePath();
            ++files;
        }
    }
    QStringList candidates;
    qint64 candidateBytes = 0;
    for (auto group = bySize.cbegin(); group != bySize.cend(); ++group) {
        if (group->size() >= 2) {
            candidates << *group;
            candidateBytes += group.key() * group->size();
        }
    }

    // One untimed read of every candidate first, so neither timed pass gets
    // the page cache the other warmed.
    for (const QString& path : candidates) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            while (!file.read(1 << 20).isEmpty()) {
            }
        }
    }

    // The cores this process may run on (taskset narrows them for a pinned run).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const unsigned cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? std::max(1, CPU_COUNT(&allowed))
                               : std::max(1u, std::thread::hardware_concurrency());
    std::atomic<qsizetype> next{0};
    std::mutex mutex;
    QHash<QString, QStringList> byDigest;
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < cores; ++i) {
        workers.emplace_back([&] {
            for (qsizetype k = next++; k < candidates.size(); k = next++) {
                const std::optional<QString> digest = qv::DuplicateFinder::hashFile(candidates[k]);
                if (digest) {
                    const qint64 size = QFileInfo(candidates[k]).size();
                    std::lock_guard lock(mutex);
                    byDigest[QString::number(size) + ':' + *digest] << candidates[k];
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    qint64 groups = 0;
    for (const QStringList& copies : byDigest) {
        groups += copies.size() >= 2 ? 1 : 0;
    }

    double shellSeconds = -1;
    if (!candidates.isEmpty()) {
        QProcess shell;
        shell.setStandardOutputFile(QProcess::nullDevice());
        timer.restart();
        shell.start("sha256sum", candidates);
        if (shell.waitForFinished(3'600'000) && shell.exitStatus() == QProcess::NormalExit) {
            shellSeconds = double(timer.nsecsElapsed()) / 1e9;
        }
    }
    const double mb = double(candidateBytes) / 1e6;
    const double ours = seconds > 0 ? mb / seconds : 0;
    const double theirs = shellSeconds > 0 ? mb / shellSeconds : 0;
    std::printf("files=%lld hashed_files=%lld groups=%lld bytes_hashed=%lld seconds=%.3f mb_per_s=%.1f cores=%u "
                "mb_per_s_per_core=%.1f sha256sum_seconds=%.3f sha256sum_mb_per_s=%.1f per_core_ratio=%.2f\n",
                static_cast<long long>(files), static_cast<long long>(candidates.size()),
                static_cast<long long>(groups), static_cast<long long>(candidateBytes), seconds, ours, cores,
                ours / cores, shellSeconds, theirs, theirs > 0 ? (ours / cores) / theirs : 0.0);
    return 0;
}

} // namespace

QV_BENCH("dups", "PATH", dupsBench);
