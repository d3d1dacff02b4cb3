// The sampler over a fake /proc tree: machine figures, per-process rates, and
// the processes that end, refuse or restart between readings.

#include "core/monitor/MonitorReader.hpp"
#include "core/monitor/SystemMonitor.hpp"

#include "core/platform/FakeProc.hpp"

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

const QDateTime kReaderT0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// The three volume figures are capacity, free and available; they differ so that a mix-up would
// show. The reader is declared last because it uses proc and calls back into now through this,
// which also rules out copying the fixture.
struct ReaderFixture {
    FakeProc proc;
    QDateTime now = kReaderT0;
    MonitorReader reader{{proc.root(), [](const QString&) { return VolumeCapacity(1000, 400, 600); },
                          [this] { return now; }}};

    // The result points into the sample's own list and is valid only as long as that sample lives.
    // It is null when the pid has no row.
    const ProcessRow* row(const MonitorSample& sample, int pid)
    {
        for (const ProcessRow& r : sample.processes) {
            if (r.id == pid) {
                return &r;
            }
        }
        return nullptr;
    }
};

} // namespace

TEST(MonitorReader, MachineFiguresAndRatesBetweenTwoReadings)
{
    ReaderFixture f;
    // The first two figures count as busy time, the third as idle.
    f.proc.cpu(100, 100, 800);
    f.proc.memory(16'000'000, 6'000'000);
    // The first figure is the loopback's traffic, the other two are bytes received and sent on the
    // real interface.
    f.proc.network(5'000'000, 1'000, 2'000);
    f.proc.uptime(500.0);
    // After the name come CPU ticks, start time, resident memory in KiB, bytes read and bytes
    // written.
    f.proc.process(10, "writer", FakeProc::ticks(1.0), 4242, 2048, 0, 1'000'000);

    const MonitorSample first = f.reader.read("/");
    // Rates need an earlier reading. Without one the machine figures are 0, while a process's
    // rates are left empty, so that "not known yet" differs from "idle".
    EXPECT_EQ(first.cpu, 0);
    EXPECT_EQ(first.memoryTotal, 16'000'000ull * 1024);
    EXPECT_EQ(first.memoryUsed, 10'000'000ull * 1024) << "MemTotal − MemAvailable";
    EXPECT_EQ(first.networkIn, 0u);
    EXPECT_EQ(first.volumeFree, 400);
    EXPECT_EQ(first.volumeCapacity, 1000);
    EXPECT_EQ(first.volumeAvailable, std::optional<qint64>(600));
    EXPECT_TRUE(first.volumeMeasurementAvailable);
    const ProcessRow* writer = f.row(first, 10);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->name, "writer");
    EXPECT_EQ(writer->memory, std::optional<std::uint64_t>(2048 * 1024)) << "memory is there from the first reading";
    EXPECT_FALSE(writer->cpu);
    EXPECT_FALSE(writer->writePerSecond);

    // Two seconds later: 300 busy and 100 idle ticks; the loopback counts nothing.
    f.now = kReaderT0.addSecs(2);
    f.proc.cpu(250, 250, 900);
    f.proc.network(9'000'000, 1'000 + 4'000, 2'000 + 10'000);
    // Uptime moves by the same two seconds as now; the two clocks are set separately and have to
    // agree here.
    f.proc.uptime(502.0);
    f.proc.process(10, "writer", FakeProc::ticks(2.0), 4242, 2048, 6'000, 1'000'000 + 8'000'000);
    const MonitorSample second = f.reader.read("/");
    // Busy time grew by 150 + 150 and idle time by 100, so the share is 300 / 400. This figure is
    // a fraction of 1, whereas a process's cpu below is a percentage.
    EXPECT_DOUBLE_EQ(second.cpu, 0.75);
    // 4'000 bytes in and 10'000 out over two seconds. The loopback grew by 4'000'000 and would
    // swamp both if it were counted.
    EXPECT_EQ(second.networkIn, 2'000u);
    EXPECT_EQ(second.networkOut, 5'000u);
    writer = f.row(second, 10);
    ASSERT_TRUE(writer && writer->cpu);
    EXPECT_NEAR(*writer->cpu, 50.0, 0.01) << "one CPU second in two seconds";
    // 6'000 / 2 bytes read and 8'000'000 / 2 written per second; the 1'000'000 written before the
    // first reading drops out.
    EXPECT_EQ(writer->readPerSecond, std::optional<std::uint64_t>(3'000));
    EXPECT_EQ(writer->writePerSecond, std::optional<std::uint64_t>(4'000'000));
}

TEST(MonitorReader, EndedRefusedAndRestartedProcesses)
{
    ReaderFixture f;
    f.proc.cpu(1, 1, 1);
    f.proc.memory(100, 50);
    f.proc.network(0, 0, 0);
    f.proc.uptime(100.0);
    f.proc.process(20, "steady", 100, 7, 10, 100, 100);
    f.proc.process(21, "reused", 100, 7, 10, 100, 100);
    f.proc.process(22, "backwards", 100, 7, 10, 5'000, 5'000);
    f.proc.process(23, "private", 100, 7, 10, 0, 0);
    // Only the io file is refused; the process's other files stay readable.
    f.proc.refuseIo(23);
    f.proc.vanishing(24);
    // The result is dropped on purpose: this reading is the baseline for the next one.
    f.reader.read("/");

    // Only uptime advances and now stands still, so the process rates checked below are timed by
    // uptime. With one second between readings, each rate equals the plain difference.
    f.proc.uptime(101.0);
    f.proc.process(20, "steady", 100, 7, 10, 200, 300);
    // The start time changes from 7 to 99. The byte counters rise from 100 to 500, so a check for
    // falling counters alone would report a false 400 bytes per second; pid and start time
    // together identify a process.
    f.proc.process(21, "reused", 10, 99, 10, 500, 500); // another process under the same pid
    // Same start time, but the io counters fall from 5'000 to 10. The CPU ticks are unchanged and
    // would give 0.0, yet cpu is expected to be missing as well: one counter going back voids all
    // the rates of that process.
    f.proc.process(22, "backwards", 100, 7, 10, 10, 10);
    const MonitorSample sample = f.reader.read("/");

    EXPECT_FALSE(f.row(sample, 24)) << "a process gone between listing and reading is skipped";
    const ProcessRow* privateRow = f.row(sample, 23);
    ASSERT_TRUE(privateRow) << "another user's process keeps its row";
    // The ticks stayed at 100, so this is a measured zero and not a missing value.
    EXPECT_EQ(privateRow->cpu, std::optional<double>(0.0)) << "stat is readable for every process";
    EXPECT_TRUE(privateRow->memory) << "and so is statm";
    EXPECT_FALSE(privateRow->readPerSecond) << "only the disk figures need io";
    EXPECT_FALSE(privateRow->writePerSecond);
    ASSERT_TRUE(f.row(sample, 20));
    // 300 − 100 bytes over one second.
    EXPECT_EQ(f.row(sample, 20)->writePerSecond, std::optional<std::uint64_t>(200));
    for (int pid : {21, 22}) {
        const ProcessRow* r = f.row(sample, pid);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->cpu) << pid;
        EXPECT_FALSE(r->readPerSecond) << pid << ": no negative or cross-process rate";
        EXPECT_FALSE(r->writePerSecond) << pid;
        // Memory is a momentary figure and needs no earlier reading, so it survives when the rates
        // are dropped.
        EXPECT_TRUE(r->memory) << pid;
    }

    // A gap of 10 s or more gives no process rates.
    f.proc.uptime(111.0);
    f.proc.process(20, "steady", 100, 7, 10, 300, 400);
    EXPECT_FALSE(f.row(f.reader.read("/"), 20)->writePerSecond);
}

TEST(MonitorReader, UnreadableSystemFilesGiveNeutralFigures)
{
    FakeProc proc;
    // Free space is known but the capacity is not. The measurement then counts as unavailable, and
    // the flag is what tells the resulting capacity of 0 from a real one.
    MonitorReader reader({proc.root(), [](const QString&) { return VolumeCapacity(std::nullopt, 5, 5); },
                          [] { return kReaderT0; }});
    const MonitorSample sample = reader.read("/nowhere");
    EXPECT_EQ(sample.cpu, 0);
    EXPECT_EQ(sample.memoryUsed, 0u);
    EXPECT_EQ(sample.networkOut, 0u);
    EXPECT_TRUE(sample.processes.empty());
    EXPECT_FALSE(sample.volumeMeasurementAvailable);
    EXPECT_EQ(sample.volumeCapacity, 0);
}

TEST(MonitorSample, FourRankings)
{
    MonitorSample sample;
    // After the name come cpu, memory, bytes read and bytes written per second. "idle" has zeros
    // and "hidden" has no values, so treating a missing value as 0 would make the two tie.
    sample.processes = {
        {1, "idle", 0.0, 0, 0, 0},
        {2, "hidden", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {3, "big", 5.0, 9'000, 10, 1},
        {4, "busy", 80.0, 100, 1, 500},
    };
    const auto order = [&](ProcessSort sort) {
        std::vector<int> ids;
        for (const ProcessRow& r : sample.ranked(sort)) {
            ids.push_back(r.id);
        }
        return ids;
    };
    EXPECT_EQ(order(ProcessSort::cpu), (std::vector<int>{4, 3, 1, 2})) << "0.0 before missing";
    EXPECT_EQ(order(ProcessSort::memory), (std::vector<int>{3, 4, 1, 2}));
    EXPECT_EQ(order(ProcessSort::writes), (std::vector<int>{4, 3, 1, 2}));
    EXPECT_EQ(order(ProcessSort::reads), (std::vector<int>{3, 4, 1, 2}));
    // The raw value must match exactly, including its capital letter; anything else gives no sort
    // order.
    EXPECT_EQ(ProcessSorts::fromRawValue("Disk writes"), std::optional<ProcessSort>(ProcessSort::writes));
    EXPECT_FALSE(ProcessSorts::fromRawValue("disk writes"));
}

// The kernel keeps 15 bytes of a name; the whole one is the executable's or
// the command line's, when the cut name is its start.
TEST(MonitorReader, ANameTheKernelCutIsReadWhole)
{
    // The first five names are 15 bytes long and may be cut. Two are completed from the
    // executable, one from the command line, and the " (deleted)" that Linux adds to the link of a
    // removed executable is dropped. "Isolated Web Co" is not the start of "firefox" and stays, as
    // does the kworker, which has neither source. "bash" is shorter than 15 bytes, hence whole,
    // and must not become "bash-static".
    const struct {
        const char* comm;
        QByteArray exe;     // empty: unreadable (another user's)
        QByteArray cmdline; // NULs between the words
        QString shown;
    } cases[] = {
        {"dbus-run-sessio", "/usr/bin/dbus-run-session", QByteArrayLiteral("dbus-run-session\0--\0sh"),
         "dbus-run-session"},
        {"gnome-shell-cal", "", "/usr/libexec/gnome-shell-calendar-server", "gnome-shell-calendar-server"},
        {"tracker-miner-f", "/usr/libexec/tracker-miner-fs-3 (deleted)", "", "tracker-miner-fs-3"},
        {"Isolated Web Co", "/usr/lib/firefox/firefox", QByteArrayLiteral("/usr/lib/firefox/firefox\0-contentproc"),
         "Isolated Web Co"},
        {"kworker/u16:3-e", "", "", "kworker/u16:3-e"},
        {"bash", "/usr/bin/bash-static", "bash-static", "bash"},
    };
    ReaderFixture f;
    f.proc.uptime(10.0);
    int pid = 100;
    for (const auto& c : cases) {
        f.proc.process(pid, c.comm, 1, 1, 4, 0, 0);
        // No link is made for an empty exe, which stands for one that cannot be read.
        if (!c.exe.isEmpty()) {
            f.proc.executable(pid, c.exe);
        }
        writeFile(f.proc.root() + "/" + QString::number(pid) + "/cmdline", c.cmdline);
        ++pid;
    }
    const MonitorSample sample = f.reader.read("/");
    // The rows are looked up by the pids given out above, so both loops must walk the cases in the
    // same order.
    pid = 100;
    for (const auto& c : cases) {
        const ProcessRow* row = f.row(sample, pid++);
        ASSERT_TRUE(row) << c.comm;
        EXPECT_EQ(row->name, c.shown) << c.comm;
    }
}

TEST(SystemMonitor, SamplesOnlyBetweenStartAndStop)
{
    FakeProc proc;
    proc.memory(100, 40);
    SystemMonitor monitor({proc.root(), [](const QString&) { return VolumeCapacity(); }, [] { return kReaderT0; }});
    int samples = 0;
    QObject::connect(&monitor, &SystemMonitor::sampleChanged, [&] { ++samples; });
    monitor.start();
    // The second start() comes while the monitor is already running; the counts below expect a
    // single series of readings.
    monitor.start();
    ASSERT_TRUE(waitUntil([&] { return samples == 1; }));
    ASSERT_TRUE(waitUntil([&] { return samples == 2; }, 4000)) << "the next reading follows 1.5 s later";
    monitor.stop();
    // The condition is never true, so this simply lets 2 s pass, longer than the 1.5 s between
    // readings; a reading still pending after stop() would be counted.
    waitUntil([] { return false; }, 2000);
    EXPECT_EQ(samples, 2) << "nothing is read while stopped";
    ASSERT_TRUE(monitor.sample()) << "the last sample survives a stop";
    // 100 − 40 KiB, as total less available.
    EXPECT_EQ(monitor.sample()->memoryUsed, 60u * 1024);
}
