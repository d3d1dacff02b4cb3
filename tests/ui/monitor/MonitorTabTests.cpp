// The Monitor screen's process table over a fake /proc as an ordinary user
// sees it: other users' processes (root's, the kernel's threads) have CPU and
// memory but no disk figures, and in every ranking a missing figure comes
// after every shown one; and every figure of the screen whole at every size.

#include "core/monitor/SystemMonitor.hpp"
#include "core/state/AppState.hpp"
#include "ui/monitor/MonitorTab.hpp"

#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "core/platform/FakeProc.hpp"
#include "support/AppFontGuard.hpp"
#include "support/DrawnText.hpp"
#include "support/FixtureTools.hpp"
#include "support/TestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QScrollArea>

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

// The Monitor screen in the main window, at the three sizes and in both
// themes, also in a desktop font running wider than the default, over a
// machine first idle (the first sample: every rate zero) and then busy
// (every core in use, hundreds of megabytes a second through the network and
// the disk): each meter's title and figure, the capacity note and each cell
// of the process table lie whole inside the part of the page in view.
TEST(MonitorFit, EveryFigureIsShownWhole)
{
    FakeProc proc;
    std::uint64_t rate = 0; // bytes moved between two readings
    int n = 0;
    const auto reading = [&] {
        ++n;
        proc.cpu(1000 + 400 * n * (rate ? 1 : 0), 500, 8000 + (rate ? 0 : 100 * n));
        proc.memory(16'000'000, 3'000'000);
        proc.network(0, rate * n, rate * n);
        proc.uptime(100.0 + 2.0 * n);
        proc.process(400, "editor", FakeProc::ticks(0.2 + 1.9 * n), 400, 8'000'000, rate * n, rate * n);
        proc.process(500, "idle", FakeProc::ticks(0.5), 500, 8'000, 7, 7);
        proc.process(600, "kworker/u16:3-events_unbound", FakeProc::ticks(0.5), 600, 0, 0, 0);
        proc.refuseIo(600);
    };
    reading();
    AppServices services;
    services.procRoot = proc.root();
    services.volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    AppState model(services);
    int samples = 0;
    QObject::connect(&model.monitor(), &SystemMonitor::sampleChanged, [&] {
        ++samples;
        reading(); // before the next reading starts
    });
    QuitGuard guard;

    struct Load {
        const char* what;
        std::uint64_t rate;
        QString network; // how the network figure starts
    };
    const Load loads[] = {{"idle", 0, "↓ Zero KB/s   ↑ Zero KB/s"}, {"busy", 1'300'000'000, "↓ "}};
    // The window sizes a window manager leaves of the three screens.
    const QSize sizes[] = {{1024, 620}, {1280, 780}, {1440, 880}};
    const qvtest::AppFontGuard desktop;
    for (const QFont& font : {desktop.saved(), desktop.wider(125)}) {
        QApplication::setFont(font);
        MainWindow window(model, guard);
        window.setMinimumSize(0, 0);
        window.resize(sizes[0]);
        window.show();
        model.setTab(AppTab::monitor);
        auto* tab = window.findChild<MonitorTab*>();
        ASSERT_NE(tab, nullptr);
        for (const Load& load : loads) {
            rate = load.rate;
            const int from = samples;
            ASSERT_TRUE(waitUntil([&] { return samples >= from + 2; }, 10000));
            for (const char* themeID : {"paper", "slate"}) {
                const Theme& theme = Themes::forID(QString::fromLatin1(themeID));
                window.setPalette(theme.palette());
                ThemeEnvironment::setTheme(&window, theme);
                window.root()->setSceneTheme(theme);
                for (QSize size : sizes) {
                    SCOPED_TRACE(std::string(load.what) + ", " + themeID + ", " + std::to_string(size.width()) + "x" +
                                 std::to_string(size.height()) + ", letter spacing " +
                                 std::to_string(font.letterSpacing()));
                    window.resize(size);
                    settleEvents();
                    auto* page = tab->findChild<QScrollArea*>();
                    ASSERT_NE(page, nullptr);
                    const QRect view(page->viewport()->mapTo(&window, QPoint()), page->viewport()->size());
                    QStringList figures;
                    for (QLabel* label : tab->findChildren<QLabel*>()) {
                        if (!label->isVisibleTo(tab) || label->text().isEmpty()) {
                            continue;
                        }
                        const QRect at(label->mapTo(&window, QPoint()), label->size());
                        EXPECT_GE(at.left(), view.left()) << label->text().toStdString();
                        EXPECT_LE(at.right(), view.right()) << label->text().toStdString();
                        const qvtest::DrawnText drawn = qvtest::drawnText(label);
                        if (label->wordWrap()) {
                            // A note or legend: whole, on as many lines as it needs.
                            EXPECT_EQ(drawn.lines().join(' '), label->text());
                            continue;
                        }
                        // A figure: on one line, inside its label.
                        figures << label->text();
                        EXPECT_EQ(drawn.lines(), QStringList{label->text()});
                        for (const qvtest::DrawnRun& run : drawn.runs) {
                            EXPECT_GE(run.at.x(), 0) << label->text().toStdString();
                            EXPECT_LE(run.at.x() + run.width, label->contentsRect().right() + 1)
                                << label->text().toStdString();
                        }
                    }
                    EXPECT_TRUE(figures.contains("NETWORK"));
                    const auto network = std::find_if(figures.begin(), figures.end(), [](const QString& f) {
                        return f.startsWith("↓ ") && f.contains("   ↑ ");
                    });
                    ASSERT_NE(network, figures.end()) << figures.join(" | ").toStdString();
                    EXPECT_TRUE(network->startsWith(load.network)) << network->toStdString();
                    EXPECT_TRUE(figures.contains("kworker/u16:3-events_unbound")) << figures.join(" | ").toStdString();
                }
            }
        }
    }
}
