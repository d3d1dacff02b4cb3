// `quorvane-bench sample [N]`: takes N readings of the whole system with the
// Monitor screen's sampler and prints the mean cost of one reading in
// milliseconds (wall and CPU) and as a share of one core at the screen's
// 1.5 s rate, then the cost of one `top -b -n 1` on the same machine for
// comparison. Goal: 500 processes in under 5 ms, under 1% of one core.

#include "Bench.hpp"

#include "core/monitor/MonitorReader.hpp"
#include "core/monitor/SystemMonitor.hpp"

#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

double cpuSeconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int sample(const QStringList& args)
{
    const int runs = args.isEmpty() ? 50 : std::max(1, args.first().toInt());
    qv::MonitorReader reader;
    size_t processes = reader.read(QStringLiteral("/")).processes.size(); // warm up, set the counters
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        processes = reader.read(QStringLiteral("/")).processes.size();
    }
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
    const double cpuMs = (cpuSeconds(RUSAGE_SELF) - cpuBefore) * 1000.0 / runs;
    std::printf("sample: %zu processes, %d readings\n", processes, runs);
    std::printf("  one reading: %.2f ms wall, %.2f ms CPU; %.3f%% of one core every %.1f s\n", wallMs, cpuMs,
                cpuMs / qv::SystemMonitor::kIntervalMs * 100.0, qv::SystemMonitor::kIntervalMs / 1000.0);

    const QString top = QStringLiteral("/usr/bin/top");
    if (!QFileInfo(top).isExecutable()) {
        std::printf("  top: not installed\n");
        return 0;
    }
    const int topRuns = std::min(runs, 10);
    const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
    const auto topStart = std::chrono::steady_clock::now();
    for (int i = 0; i < topRuns; ++i) {
        QProcess process;
        process.start(top, {QStringLiteral("-b"), QStringLiteral("-n"), QStringLiteral("1")});
        process.waitForFinished(30'000);
    }
    const double topWall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - topStart).count() / topRuns;
    const double topCpu = (cpuSeconds(RUSAGE_CHILDREN) - childBefore) * 1000.0 / topRuns;
    std::printf("  top -b -n 1: %.2f ms wall, %.2f ms CPU (mean of %d)\n", topWall, topCpu, topRuns);
    return 0;
}

} // namespace

QV_BENCH("sample", "[N]", sample);
