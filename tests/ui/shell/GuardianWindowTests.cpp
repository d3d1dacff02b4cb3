// The guardian panel stays open on a real X server (asking X to activate the
// popup made the application inactive a moment later, which closes every
// popup), and grows with its content, so alerts that arrive with a refresh
// keep every wrapped line.

#include "core/monitor/GuardianModel.hpp"
#include "ui/monitor/GuardianView.hpp"
#include "ui/shell/GuardianWindow.hpp"

#include "core/platform/FakeProc.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

constexpr std::uint64_t kGiB = 1'073'741'824;

struct Panel {
    FakeProc proc;
    QTemporaryDir data;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    GuardianModel model{{proc.root(), data.filePath("sys"), data.filePath("GrowthLedger.sqlite"), data.path(),
                         data.filePath("AgentProposals"), data.filePath("home"), [](const QString&) { return false; },
                         [](const QString&) { return VolumeCapacity(500 * qint64(kGiB), 100 * qint64(kGiB), 100 * qint64(kGiB)); },
                         [this] { return now; }}};
    GuardianWindow window;

    Panel() { window.setContent(new GuardianView(model, nullptr, [] {})); }

    bool refreshed()
    {
        return waitUntil([&] { return !model.isRefreshing(); }) && (QApplication::processEvents(), true);
    }
};

} // namespace

// Runs in a child process on a real display server (see StaysOpenOnAnXServer).
TEST(GuardianOnADesktop, DISABLED_StaysOpenAfterOpening)
{
    ASSERT_NE(QGuiApplication::platformName(), "offscreen");
    QMainWindow main;
    main.resize(600, 400);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    if (QGuiApplication::platformName() == "xcb") {
        // The fault needs an active application; a headless Wayland
        // compositor has no seat to make it active.
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    }

    Panel panel;
    panel.window.toggleAt(QPoint(200, 20));
    ASSERT_TRUE(panel.refreshed());
    // The application turned inactive about 0.1 s after the popup asked
    // for the focus; a slower machine can only make this pass late, never fail.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1000 && panel.window.isVisible()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(panel.window.isVisible()) << "the guardian closed by itself";

    panel.window.toggleAt(QPoint(200, 20));
    EXPECT_FALSE(panel.window.isVisible()) << "the second toggle closes it";
}

TEST(GuardianWindow, StaysOpenOnAnXServer)
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    ASSERT_FALSE(server.isEmpty()) << "Xvfb is missing (scripts/setup installs it)";
    QProcess xvfb;
    xvfb.start(server, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted());
    QByteArray display;
    while (!display.endsWith('\n') && xvfb.waitForReadyRead(10000)) {
        display += xvfb.readAllStandardOutput();
    }
    ASSERT_FALSE(display.trimmed().isEmpty()) << "Xvfb gave no display";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    // Under the sanitizers: the X keyboard library copies names out of X
    // replies with strndup, and the sanitizer's strndup also reads the byte
    // after the n it was given, which lies past the reply.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "intercept_strndup=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=GuardianOnADesktop.DISABLED_StaysOpenAfterOpening"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(GuardianWindow, GrowsToTheWrappedAlertsOfALaterRefresh)
{
    Panel panel;
    panel.proc.process(123, "a-process-with-a-rather-long-name", 1, 1, 1, 0, kGiB);
    panel.proc.process(124, "another-busy-writer-process", 1, 1, 1, 0, kGiB);
    panel.window.toggleAt(QPoint(200, 20));
    ASSERT_TRUE(panel.refreshed());
    const int before = panel.window.height();

    panel.now = panel.now.addSecs(3600);
    panel.proc.io(123, 0, 31 * kGiB);
    panel.proc.io(124, 0, 21 * kGiB);
    QPushButton* refresh = buttonWithText(panel.window, "Refresh");
    ASSERT_TRUE(refresh);
    refresh->click();
    ASSERT_TRUE(panel.refreshed());
    ASSERT_EQ(panel.model.writeAlerts().size(), 2u);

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
