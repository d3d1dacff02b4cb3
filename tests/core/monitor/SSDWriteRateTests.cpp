// The SSD write-rate watch: snapshots over a fake /proc tree, pairing and
// ranking of rates, the threshold and the alert text.

#include "core/monitor/SSDWriteRateMonitor.hpp"

#include "core/platform/FakeProc.hpp"

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;
namespace W = qv::SSDWriteRateMonitor;

namespace {
// Follows write counters from snapshot to alert. W::snapshot reads totals per process,
// computeRates pairs two such lists into rates, and alerts keeps those that reach the threshold
// and words them. diskRate and deviceSnapshot do the same for a whole disk and feed the same
// alerts call. Sample times are offsets from this fixed moment, so an interval of 3600 seconds
// gives exact hourly figures.
const QDateTime kWriteT0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
// 2 to the power of 30. The alert texts count in this unit although they print GB: 10 of these in
// an hour read "10.0 GB/hr".
constexpr std::uint64_t kWriteGiB = 1'073'741'824;

// Builds a sample taken the given number of seconds after kWriteT0; the difference between two
// such offsets is the interval a rate is computed over.
ProcessWriteSample sample(int pid, const QString& name, std::uint64_t total, qint64 seconds)
{
    return {pid, name, total, kWriteT0.addSecs(seconds)};
}
} // namespace

TEST(SSDWriteRate, SnapshotOfAFakeProcTree)
{
    FakeProc proc;
    proc.process(123, "writer", 1, 1, 1, 0, 5 * kWriteGiB);
    // The last argument is what comes back as the write total. It is 0 here, so the process is
    // left out, whatever the 10 before it says.
    proc.process(124, "quiet", 1, 1, 1, 10, 0);
    proc.process(125, "private", 1, 1, 1, 0, 9);
    // Without readable counters the process is dropped, although it has 9 bytes to report.
    proc.refuseIo(125);
    proc.process(126, "nameless", 1, 1, 1, 0, 7);
    // A missing name does not drop the process: it comes back as "pid-126".
    QFile::remove(proc.root() + "/126/comm");
    proc.vanishing(127);
    const std::vector<ProcessWriteSample> expected{sample(123, "writer", 5 * kWriteGiB, 0), sample(126, "pid-126", 7, 0)};
    std::vector<ProcessWriteSample> got = W::snapshot(kWriteT0, proc.root());
    // The order of a directory listing is not fixed, so the result is sorted by pid before it is
    // compared.
    std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    EXPECT_EQ(got, expected);
}

TEST(SSDWriteRate, TheProbeAndTheThreshold)
{
    // 10 GiB in one hour.
    const auto rates = W::computeRates({sample(123, "writer", kWriteGiB, 0)}, {sample(123, "writer", 11 * kWriteGiB, 3600)}, 10);
    ASSERT_EQ(rates.size(), 1u);
    const auto alerts = W::alerts(rates, W::kDefaultAlertBytesPerHour);
    ASSERT_EQ(alerts.size(), 1u);
    // The rate comes from the growth, 11 - 1 = 10 GiB in 3600 seconds, not from the total; a day
    // is 24 times that, 240.
    EXPECT_EQ(alerts[0].summary(), "writer (PID 123) is writing 10.0 GB/hr (projected 240 GB/day of SSD wear).");
    EXPECT_EQ(alerts[0].id(), "123-writer");

    // Exactly 5 GiB an hour alerts; one byte an hour less does not.
    const auto exact = W::computeRates({sample(1, "a", 1, 0), sample(2, "b", 1, 0)},
                                       {sample(1, "a", 1 + 5 * kWriteGiB, 3600), sample(2, "b", 5 * kWriteGiB, 3600)}, 10);
    // Both processes have a rate, so it is the threshold that removes b below.
    ASSERT_EQ(exact.size(), 2u);
    EXPECT_EQ(exact[0].bytesPerHour(), W::kDefaultAlertBytesPerHour);
    const auto raised = W::alerts(exact, W::kDefaultAlertBytesPerHour);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].summary(), "a (PID 1) is writing 5.0 GB/hr (projected 120 GB/day of SSD wear).");
}

TEST(SSDWriteRate, PairingRules)
{
    // Each entry stands for one rule. A pair needs the same pid and name and a total that has
    // grown, so "same" and the two ties remain; a reused pid, a shrunken counter and an unchanged
    // one give nothing.
    const std::vector<ProcessWriteSample> before{sample(1, "same", 100, 0), sample(2, "shrank", 100, 0),
                                                 sample(3, "renamed", 100, 0), sample(5, "equal", 100, 0),
                                                 sample(6, "tieA", 0, 0), sample(7, "tieB", 0, 0)};
    // Not in pid order, and 7 stands before 6 on purpose: both grew by 300 bytes in 10 seconds, so
    // their order in the result shows which list decides ties.
    const std::vector<ProcessWriteSample> after{sample(4, "new", 900, 10),     sample(3, "other", 900, 10),
                                                sample(2, "shrank", 50, 10),   sample(1, "same", 400, 10),
                                                sample(5, "equal", 100, 10),   sample(7, "tieB", 300, 10),
                                                sample(6, "tieA", 300, 10)};
    std::vector<QString> ids;
    for (const ProcessWriteRate& r : W::computeRates(before, after, 10)) {
        ids.push_back(r.id());
    }
    EXPECT_EQ(ids, (std::vector<QString>{"1-same", "7-tieB", "6-tieA"})) << "fastest first, ties in newer order";
    // With 0 as the last argument nothing comes back, though three pairs qualify.
    EXPECT_TRUE(W::computeRates(before, after, 0).empty());
    EXPECT_TRUE(W::computeRates({}, after, 10).empty());
    EXPECT_TRUE(W::computeRates(before, before, 10).empty()) << "the same sampledAt gives no rate";

    ProcessWriteRate still{9, "x", 100, 0, 100, false};
    EXPECT_EQ(still.bytesPerHour(), 0);
    EXPECT_EQ(SSDWriteAlert({still, 1}).summary(), "x (PID 9) is writing 0.0 GB/hr (projected 0 GB/day of SSD wear).");
}

TEST(SSDWriteRate, TheDiskOwnCounter)
{
    const std::optional<DiskWriteSample> before = DiskWriteSample{"nvme0n1", 1000, kWriteT0};
    const std::optional<DiskWriteSample> after = DiskWriteSample{"nvme0n1", 1000 + 6 * kWriteGiB, kWriteT0.addSecs(3600)};
    const auto rate = W::diskRate(before, after);
    ASSERT_TRUE(rate);
    // The disk passes through the same threshold as a process, but its text names the device and
    // has no PID: 6 GiB an hour times 24 is 144.
    EXPECT_EQ(W::alerts({*rate}, W::kDefaultAlertBytesPerHour).at(0).summary(),
              "The disk nvme0n1 is writing 6.0 GB/hr (projected 144 GB/day of SSD wear).");
    EXPECT_FALSE(W::diskRate(after, before)) << "a counter going back gives no rate";
    // One sample alone cannot give a rate.
    EXPECT_FALSE(W::diskRate(std::nullopt, after));

    // A fake /sys: device 8:1 is the first partition of sda.
    QTemporaryDir sys;
    const QString disk = sys.path() + "/devices/pci0/block/sda";
    QDir().mkpath(disk + "/sda1");
    // This file marks sda1 as a partition, so the counter has to come from its parent folder. sda1
    // has no stat of its own here, so a result shows that the parent's was read.
    writeFile(disk + "/sda1/partition", "1\n");
    // The seventh figure counts written sectors of 512 bytes: 4096 * 512 = 2,097,152 bytes.
    writeFile(disk + "/stat", "  100 0 200 0 300 0 4096 0 0 0 0 0 0 0 0\n");
    QDir().mkpath(sys.path() + "/dev/block");
    // The device number is resolved through this link; 8:2 has none and gives no sample below.
    QFile::link(disk + "/sda1", sys.path() + "/dev/block/8:1");
    const auto snap = W::deviceSnapshot(8, 1, kWriteT0, sys.path());
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->device, "sda");
    EXPECT_EQ(snap->bytesWritten, 4096u * 512);
    EXPECT_FALSE(W::deviceSnapshot(8, 2, kWriteT0, sys.path()));
}
