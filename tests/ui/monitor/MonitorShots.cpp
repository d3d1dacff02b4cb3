// For tests/screenshots-three-sizes.sh 'MonitorShots.*': the whole screen
// with the application maximised on the Monitor screen, its figures read
// from this machine, and the guardian opened over it with an agent's store,
// a proposal with a long name and the capacity of the disk, in Paper and
// Slate.

#include "core/agent/AgentStagingBridge.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/monitor/SystemMonitor.hpp"
#include "ui/shell/GuardianWindow.hpp"

#include "support/ScreenGrab.hpp"
#include "support/ShownApp.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

using namespace qv;
using namespace qvtest;

TEST(MonitorShots, DISABLED_MonitorAndGuardian)
{
    const QString home = QDir::homePath();
    ASSERT_TRUE(writeFile(home + "/.claude/projects/a.jsonl", QByteArray(300'000, 'x')));
    const QString build = home + "/Projekte/" + QString(120, QLatin1Char('b')) + "-build-END";
    ASSERT_TRUE(writeFile(build + "/out.bin", QByteArray(40'960, 'o')));
    AgentStagingBridge::propose(build, "Claude Code", "old build output",
                                RuntimePaths::persistedDataDirectory() + "/AgentProposals");
    for (const char* theme : {"paper", "slate"}) {
        const auto shoot = [&](const char* name) {
            settleScreen();
            QScreen* screen = QGuiApplication::primaryScreen();
            const QString file = QStringLiteral("%1-%2-%3x%4.png")
                                     .arg(name, theme)
                                     .arg(screen->geometry().width())
                                     .arg(screen->geometry().height());
            ASSERT_TRUE(screen->grabWindow(0).toImage().save(screenshotPath(file))) << file.toStdString();
        };
        ShownApp shown(QString::fromLatin1(theme), std::nullopt);
        shown.state().setTab(AppTab::monitor);
        int samples = 0;
        QObject::connect(&shown.state().monitor(), &SystemMonitor::sampleChanged, [&] { ++samples; });
        ASSERT_TRUE(waitUntil([&] { return samples >= 1; }, 8000));
        QTest::qWait(150);
        shoot("monitor-first");
        ASSERT_TRUE(waitUntil([&] { return samples >= 3; }, 8000));
        shoot("monitor");
        GuardianWindow* guardian = shown.app.guardianWindow();
        ASSERT_TRUE(guardian);
        guardian->toggleAt(QPoint(shown.window->geometry().right() - 40, shown.window->geometry().top() + 40));
        ASSERT_TRUE(waitUntil([&] { return guardian->isVisible(); }));
        shoot("guardian");
    }
}
