// The Monitor screen's process table over a fake /proc as an ordinary user
// sees it: other users' processes (root's, the kernel's threads) have CPU and
// memory but no disk figures, and in every ranking a missing figure comes
// after every shown one.

#include "core/monitor/SystemMonitor.hpp"
#include "core/state/AppState.hpp"
#include "ui/monitor/MonitorTab.hpp"

#include "core/platform/FakeProc.hpp"
#include "support/TestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// Two readings two seconds apart; io is readable only for the user's own.
struct Machine {
    FakeProc proc;

    void reading(int n)
    {
        const double t = 2.0 * n;
        proc.cpu(1000 + 300 * n, 500, 8000 + 100 * n);
        proc.memory(16'000'000, 9'000'000);
        proc.network(0, 0, 0);
        proc.uptime(100.0 + t);
        // pid, name, CPU ticks, start, resident KiB, read and written bytes
        proc.process(1, "systemd", FakeProc::ticks(3.0 + 0.05 * t), 1, 12'000, 0, 0);
        proc.process(2, "kthreadd", 0, 2, 0, 0, 0);
        proc.process(300, "busy-root-job", FakeProc::ticks(0.8 * t), 300, 4'000, 0, 0);
        proc.process(400, "editor", FakeProc::ticks(0.2 + 0.1 * t), 400, 80'000, 1'000 * n, 2'000'000 * n);
        proc.process(500, "idle", FakeProc::ticks(0.5), 500, 8'000, 7, 7);
        for (int pid : {1, 2, 300}) {
            proc.refuseIo(pid);
        }
        if (n == 1) { // started since the first reading: no rates yet
            proc.process(700, "newcomer", FakeProc::ticks(0.1), 700, 20'000, 0, 0);
            proc.refuseIo(700);
        }
    }
};

QStringList drawnRows(const MonitorTab& tab)
{
    QStringList rows;
    for (int r = 0; r < tab.shownRows(); ++r) {
        QStringList cells;
        for (int c = 0; c < 5; ++c) {
            cells << tab.cell(r, c);
        }
        rows << cells.join(" | ");
    }
    return rows;
}

} // namespace

TEST(MonitorTab, OtherUsersProcessesShowCpuAndMemoryAndMissingFiguresComeLast)
{
    Machine machine;
    machine.reading(0);
    AppServices services;
    services.procRoot = machine.proc.root();
    AppState model(services);
    MonitorTab tab(model);
    tab.resize(1280, 800);
    int samples = 0;
    QObject::connect(&model.monitor(), &SystemMonitor::sampleChanged, [&] {
        if (++samples == 1) {
            machine.reading(1); // before the next reading starts
        }
    });
    tab.show();
    ASSERT_TRUE(waitUntil([&] { return samples == 2; }, 10000));
    QApplication::processEvents();

    const struct {
        ProcessSort sort;
        QStringList rows;
    } cases[] = {
        {ProcessSort::cpu,
         {"busy-root-job | 80.0% | 4.1 MB | ↓ — | ↑ —", "editor | 10.0% | 81.9 MB | ↓ 1 KB/s | ↑ 1 MB/s",
          "systemd | 5.0% | 12.3 MB | ↓ — | ↑ —", "kthreadd | 0.0% | Zero KB | ↓ — | ↑ —",
          "idle | 0.0% | 8.2 MB | ↓ Zero KB/s | ↑ Zero KB/s", "newcomer | — | 20.5 MB | ↓ — | ↑ —"}},
        {ProcessSort::writes,
         {"editor | 10.0% | 81.9 MB | ↓ 1 KB/s | ↑ 1 MB/s", "idle | 0.0% | 8.2 MB | ↓ Zero KB/s | ↑ Zero KB/s",
          "systemd | 5.0% | 12.3 MB | ↓ — | ↑ —", "kthreadd | 0.0% | Zero KB | ↓ — | ↑ —",
          "busy-root-job | 80.0% | 4.1 MB | ↓ — | ↑ —", "newcomer | — | 20.5 MB | ↓ — | ↑ —"}},
        {ProcessSort::reads,
         {"editor | 10.0% | 81.9 MB | ↓ 1 KB/s | ↑ 1 MB/s", "idle | 0.0% | 8.2 MB | ↓ Zero KB/s | ↑ Zero KB/s",
          "systemd | 5.0% | 12.3 MB | ↓ — | ↑ —", "kthreadd | 0.0% | Zero KB | ↓ — | ↑ —",
          "busy-root-job | 80.0% | 4.1 MB | ↓ — | ↑ —", "newcomer | — | 20.5 MB | ↓ — | ↑ —"}},
        {ProcessSort::memory,
         {"editor | 10.0% | 81.9 MB | ↓ 1 KB/s | ↑ 1 MB/s", "newcomer | — | 20.5 MB | ↓ — | ↑ —",
          "systemd | 5.0% | 12.3 MB | ↓ — | ↑ —", "idle | 0.0% | 8.2 MB | ↓ Zero KB/s | ↑ Zero KB/s",
          "busy-root-job | 80.0% | 4.1 MB | ↓ — | ↑ —", "kthreadd | 0.0% | Zero KB | ↓ — | ↑ —"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ProcessSorts::rawValue(c.sort).toStdString());
        tab.rankingButtons()->button(int(c.sort))->click();
        QApplication::processEvents();
        EXPECT_EQ(drawnRows(tab), c.rows);
    }
}
