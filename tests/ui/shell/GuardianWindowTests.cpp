// The guardian panel stays open on a real X server under a window manager
// (asking X to activate the popup made the application inactive a moment
// later, which closes every popup), and grows with its content, so alerts
// that arrive with a refresh keep every wrapped line; opened from a tray at
// the bottom of the screen it lies wholly on the screen, also once a refresh
// grew it; and the View menu offers it while a tray holds its icon.

#include "core/monitor/GuardianModel.hpp"
#include "ui/monitor/GuardianView.hpp"
#include "ui/shell/GuardianWindow.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/TrayWatch.hpp"

#include "core/platform/FakeProc.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

constexpr std::uint64_t kPanelGiB = 1'073'741'824;

struct Panel {
    FakeProc proc;
    QTemporaryDir data;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    GuardianModel model{{proc.root(), data.filePath("sys"), data.filePath("GrowthLedger.sqlite"), data.path(),
                         data.filePath("AgentProposals"), data.filePath("home"), [](const QString&) { return false; },
                         [](const QString&) { return VolumeCapacity(500 * qint64(kPanelGiB), 100 * qint64(kPanelGiB), 100 * qint64(kPanelGiB)); },
                         [this] { return now; }}};
    GuardianWindow window;

    Panel() { window.setContent(new GuardianView(model, nullptr, [] {})); }

    bool refreshed()
    {
        return waitUntil([&] { return !model.isRefreshing(); }) && (QApplication::processEvents(), true);
    }

    // Opens the panel at anchor, then an hour later a refresh brings two
    // write-rate alerts; the height it opened with, or -1 on a failure
    // (reported here).
    int openThenGrowAt(const QPoint& anchor)
    {
        proc.process(123, "a-process-with-a-rather-long-name", 1, 1, 1, 0, kPanelGiB);
        proc.process(124, "another-busy-writer-process", 1, 1, 1, 0, kPanelGiB);
        window.toggleAt(anchor);
        EXPECT_TRUE(refreshed());
        const int before = window.height();
        now = now.addSecs(3600);
        proc.io(123, 0, 31 * kPanelGiB);
        proc.io(124, 0, 21 * kPanelGiB);
        QPushButton* refresh = buttonWithText(window, "Refresh");
        EXPECT_TRUE(refresh);
        if (!refresh) {
            return -1;
        }
        refresh->click();
        EXPECT_TRUE(refreshed());
        EXPECT_EQ(model.writeAlerts().size(), 2u);
        return before;
    }
};

} // namespace

// Runs in a child process on a real X server with a window manager (see
// StaysOpenUnderAWindowManager).
TEST(GuardianOnADesktop, DISABLED_StaysOpenAfterOpening)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QMainWindow main;
    main.resize(600, 400);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The window manager frames the window: the desktop is a real one.
    ASSERT_TRUE(waitUntil([&] { return main.frameGeometry().size() != main.size(); }))
        << "no window manager framed the window";
    // The fault needs an active application.
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));

    Panel panel;
    panel.window.toggleAt(QPoint(200, 20));
    ASSERT_TRUE(panel.refreshed());
    // A fixed wait on purpose: it shows that nothing closes the panel, and no
    // event marks the moment the window manager has dealt with the popup.
    // The fault made the application inactive about 0.1 s after the popup
    // asked for the focus, which closed it; a slower machine can only make
    // this pass late, never fail.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1000 && panel.window.isVisible()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(panel.window.isVisible()) << "the guardian closed by itself";

    panel.window.toggleAt(QPoint(200, 20));
    EXPECT_FALSE(panel.window.isVisible()) << "the second toggle closes it";
}

// The guardian opened on an X server under the openbox window manager stays
// open: the test starts both of its own and runs the panel in a child.
TEST(GuardianWindow, StaysOpenUnderAWindowManager)
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    ASSERT_FALSE(server.isEmpty()) << "Xvfb is missing (scripts/setup installs it)";
    const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    ASSERT_FALSE(manager.isEmpty()) << "openbox is missing (scripts/setup installs it)";
    QProcess xvfb;
    xvfb.start(server, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted());
    QByteArray display;
    while (!display.endsWith('\n') && xvfb.waitForReadyRead(10000)) {
        display += xvfb.readAllStandardOutput();
    }
    ASSERT_FALSE(display.trimmed().isEmpty()) << "Xvfb gave no display";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));

    // openbox runs its start-up command once it manages the screen.
    QTemporaryDir scratch;
    const QString ready = scratch.filePath("ready");
    QProcess openbox;
    openbox.setProcessEnvironment(env);
    openbox.setProcessChannelMode(QProcess::MergedChannels);
    openbox.start(manager, {"--sm-disable", "--startup", "touch " + ready});
    ASSERT_TRUE(openbox.waitForStarted());
    const bool managing = waitUntil([&] { return QFile::exists(ready); }, 30000);

    QProcess child;
    QByteArray output;
    if (managing) {
        QProcessEnvironment childEnv = env;
        childEnv.insert("QT_QPA_PLATFORM", "xcb");
        // Under the sanitizers: the X keyboard library copies names out of X
        // replies with strndup, and the sanitizer's strndup also reads the
        // byte after the n it was given, which lies past the reply.
        const QString asan = childEnv.value("ASAN_OPTIONS");
        childEnv.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "intercept_strndup=0");
        child.setProcessEnvironment(childEnv);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=GuardianOnADesktop.DISABLED_StaysOpenAfterOpening"});
        EXPECT_TRUE(child.waitForFinished(60000));
        output = child.readAll();
    }
    openbox.terminate();
    openbox.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    ASSERT_TRUE(managing) << "openbox did not start: " << openbox.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(GuardianWindow, GrowsToTheWrappedAlertsOfALaterRefresh)
{
    Panel panel;
    const int before = panel.openThenGrowAt(QPoint(200, 20));
    ASSERT_FALSE(HasFailure());

    EXPECT_GT(panel.window.height(), before);
    int wrapped = 0;
    for (QLabel* label : panel.window.findChildren<QLabel*>()) {
        if (!label->isVisible()) {
            continue;
        }
        const QRect inWindow(label->mapTo(&panel.window, QPoint(0, 0)), label->size());
        EXPECT_TRUE(panel.window.rect().contains(inWindow)) << label->text().toStdString();
        if (label->wordWrap()) {
            ++wrapped;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
    EXPECT_EQ(wrapped, 2) << "one wrapped line per alert";
}

// A tray along the bottom of the screen: the panel opens above the icon and
// stays wholly on the screen when a refresh brings write-rate alerts and
// grows it, so "Open Quorvane" and "Refresh" stay where a click finds them.
TEST(GuardianWindow, FromATrayAtTheBottomItLiesWhollyOnTheScreenAfterARefreshGrewIt)
{
    Panel panel;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    // The tray icon's bottom edge: the last row of the screen.
    const QPoint tray(area.center().x(), area.bottom());
    const int before = panel.openThenGrowAt(tray);
    ASSERT_FALSE(HasFailure());
    ASSERT_GT(panel.window.height(), before) << "the refresh grew the panel";

    const QRect frame = panel.window.frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " on a screen " << area.height() << " high";
    EXPECT_LE(frame.bottom(), tray.y()) << "above the icon";
    for (const char* name : {"Open Quorvane", "Refresh"}) {
        QPushButton* button = buttonWithText(panel.window, name);
        ASSERT_TRUE(button) << name;
        EXPECT_TRUE(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))) << name;
    }
}

// While a tray holds the guardian's icon, View ▸ Show Guardian is still there
// and opens the panel.
TEST(GuardianWindow, TheViewMenuOffersItWhileATrayHoldsItsIcon)
{
    QuorvaneApp app;
    app.start();
    auto* watch = app.findChild<TrayWatch*>();
    ASSERT_TRUE(watch);
    emit watch->appeared();
    ASSERT_TRUE(app.findChild<QSystemTrayIcon*>()) << "the tray holds the icon";

    QAction* show = nullptr;
    for (QAction* menu : app.mainWindow()->menuBar()->actions()) {
        if (menu->menu() && menu->text().remove('&') == "View") {
            for (QAction* action : menu->menu()->actions()) {
                show = action->text() == "Show Guardian" ? action : show;
            }
        }
    }
    ASSERT_TRUE(show) << "View ▸ Show Guardian";
    EXPECT_TRUE(show->isEnabled());
    show->trigger();
    ASSERT_TRUE(waitUntil([&] { return app.guardianWindow()->isVisible(); }));
    app.guardianWindow()->hide();
    app.mainWindow()->hide();
}
