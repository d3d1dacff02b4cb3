// The Monitor screen's meter and table texts and how far each bar fills.

#include "core/monitor/MonitorText.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace qv;

namespace {

// Turns a MonitorSample into the value texts and bar lengths of four meters, and a ProcessRow into
// table cells, then compares both with fixed expectations. A meter case starts from measured(),
// changes it through its setter, and sends the fraction from MonitorText::meters through barFill
// at kWidth, so expected fills are points on a 200-point bar. Where a text carries a formatted
// byte figure, the checks look at the fixed words and arrows around it.
constexpr double kWidth = 200; // a meter's bar width in points

// A readable volume that is three quarters used: (1000 - 250) / 1000 = 0.75. The fields not set
// here keep their defaults, and the cases with an empty setter rely on that, such as the one
// expecting no traffic.
MonitorSample measured()
{
    MonitorSample s;
    s.memoryTotal = 8'000'000'000;
    s.volumeFree = 250;
    s.volumeCapacity = 1000;
    s.volumeMeasurementAvailable = true;
    return s;
}

} // namespace

TEST(MonitorText, MetersShowTheirFiguresAndFillTheirBars)
{
    // The enumerators double as indexes into the vector from meters(), so their order has to stay
    // CPU, Memory, Free space, Network. The titles check at the end of the test pins the same
    // order.
    enum Meter { cpu, memory, freeSpace, network };
    const struct {
        const char* name;
        std::function<void(MonitorSample&)> set;
        Meter meter;
        const char* value; // null: not checked here
        double fill;       // points of the bar's accent capsule
    } cases[] = {
        {"busy share as a whole percent", [](MonitorSample& s) { s.cpu = 0.123; }, cpu, "12%", 0.123 * kWidth},
        {"idle CPU keeps the smallest fill", [](MonitorSample& s) { s.cpu = 0; }, cpu, "0%", 4},
        {"all cores busy", [](MonitorSample& s) { s.cpu = 1; }, cpu, "100%", kWidth},
        {"memory share", [](MonitorSample& s) { s.memoryUsed = 2'000'000'000; }, memory, nullptr, kWidth / 4},
        {"a memory total of 0 divides by 1",
         [](MonitorSample& s) {
             // A share of 1 / 0 would be infinite; with the divisor raised to 1 it is 1 / 1, a
             // full bar.
             s.memoryTotal = 0;
             s.memoryUsed = 1;
         },
         memory, nullptr, kWidth},
        {"free space fills with the used share", [](MonitorSample&) {}, freeSpace, nullptr, 0.75 * kWidth},
        {"an unreadable volume is unavailable with a full bar",
         [](MonitorSample& s) {
             // The bar is as full as that of a volume with nothing left, so the text is what tells
             // the two apart.
             s.volumeMeasurementAvailable = false;
             s.volumeFree = 0;
             s.volumeCapacity = 0;
         },
         freeSpace, "Unavailable", kWidth},
        {"a capacity below 2 divides by 1",
         [](MonitorSample& s) {
             // Nothing free out of 1 gives a used share of 1, hence the full width.
             s.volumeFree = 0;
             s.volumeCapacity = 1;
         },
         freeSpace, nullptr, kWidth},
        {"no traffic keeps the smallest fill", [](MonitorSample&) {}, network, nullptr, 4},
        {"5,000,000 bytes a second reach the bar's top",
         [](MonitorSample& s) {
             // Both directions are added before the division: 3,000,000 + 2,000,000 is the whole
             // top. Outgoing traffic of 2,500,000 alone gives 0.5, or 100 points.
             s.networkIn = 3'000'000;
             s.networkOut = 2'000'000;
         },
         network, nullptr, kWidth},
        {"more traffic stays at the top", [](MonitorSample& s) { s.networkIn = 50'000'000; }, network, nullptr, kWidth},
        {"half the top", [](MonitorSample& s) { s.networkOut = 2'500'000; }, network, nullptr, kWidth / 2},
    };
    for (const auto& c : cases) {
        // A fresh sample for each case, so one setter's changes cannot leak into the next.
        MonitorSample sample = measured();
        c.set(sample);
        const std::vector<MonitorText::Meter> meters = MonitorText::meters(sample);
        // An assertion that stops the test, because the index below would run past the end of a
        // shorter vector.
        ASSERT_EQ(meters.size(), 4u);
        const MonitorText::Meter& m = meters[size_t(c.meter)];
        if (c.value) {
            EXPECT_EQ(m.value, c.value) << c.name;
        }
        // The fill is a product of doubles, such as 0.123 * 200 = 24.6, so it is compared with a
        // tolerance instead of bit for bit.
        EXPECT_NEAR(MonitorText::barFill(kWidth, m.fraction), c.fill, 1e-9) << c.name;
    }

    MonitorSample sample = measured();
    // Incoming traffic alone; the text must still show both directions.
    sample.networkIn = 2048;
    const std::vector<MonitorText::Meter> meters = MonitorText::meters(sample);
    const QStringList titles{meters[0].title, meters[1].title, meters[2].title, meters[3].title};
    EXPECT_EQ(titles, QStringList({"CPU", "Memory", "Free space", "Network"}));
    EXPECT_TRUE(meters[2].value.endsWith(" free")) << meters[2].value.toStdString();
    EXPECT_TRUE(meters[3].value.startsWith(QString::fromUtf8("↓ ")) && meters[3].value.endsWith("/s") &&
                meters[3].value.contains(QString::fromUtf8("/s   ↑ ")))
        << "three blanks before the upward arrow: " << meters[3].value.toStdString();
}

// The floor is in points, not in shares: 0.01 of 200 is 2 points and is raised to 4, while 7 is
// cut to 200. Infinity gives 4 and not 200, so values that are not finite have to be sorted out
// before the upper limit applies.
TEST(MonitorText, BarFillIsClampedAndNeverBelowFourPoints)
{
    const struct {
        double fraction;
        double fill;
    } cases[] = {
        {-0.5, 4}, {0, 4}, {0.01, 4}, {0.5, 100}, {1, 200}, {7, 200},
        {std::numeric_limits<double>::quiet_NaN(), 4}, {std::numeric_limits<double>::infinity(), 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MonitorText::barFill(kWidth, c.fraction), c.fill) << c.fraction;
    }
}

// A row without figures prints dashes, which keeps "not measured" apart from a measured 0. The
// read and write cells keep their arrow in front of the dash.
TEST(MonitorText, ProcessCellsPrintTheirValueOrADash)
{
    const QString dash = QString(QChar(0x2014));
    ProcessRow row;
    EXPECT_EQ(MonitorText::cpu(row), dash);
    EXPECT_EQ(MonitorText::memory(row), dash);
    EXPECT_EQ(MonitorText::reads(row), QString::fromUtf8("↓ ") + dash);
    EXPECT_EQ(MonitorText::writes(row), QString::fromUtf8("↑ ") + dash);

    // Unlike the CPU meter, where 0.123 means 12%, this figure is already a percentage and may
    // pass 100.
    const struct {
        double cpu;
        const char* text;
    } cpus[] = {{12.34, "12.3%"}, {0, "0.0%"}, {250, "250.0%"}}; // a share of one core, printed as it is
    for (const auto& c : cpus) {
        row.cpu = c.cpu;
        EXPECT_EQ(MonitorText::cpu(row), c.text) << c.cpu;
    }
    // A measured rate of 0 is still a rate and must not fall back to the dash.
    row.readPerSecond = 0;
    EXPECT_TRUE(MonitorText::reads(row).endsWith("/s")) << MonitorText::reads(row).toStdString();
}

TEST(MonitorText, TheCapacityNoteNeedsAMeasuredVolume)
{
    MonitorSample sample = measured();
    EXPECT_TRUE(MonitorText::capacityNote(sample).isEmpty()) << "no figure for important usage";
    // The note needs both this figure and a readable volume; the steps around this line take away
    // one of them at a time.
    sample.volumeAvailable = 4096;
    EXPECT_TRUE(MonitorText::capacityNote(sample).endsWith(
        " potentially available for important usage. Free space above is immediately available."));
    sample.volumeMeasurementAvailable = false;
    EXPECT_TRUE(MonitorText::capacityNote(sample).isEmpty()) << "an unreadable volume has no note";
}
