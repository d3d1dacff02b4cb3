// Screenshots of the figures a scan gives on every screen: the sidebar's File
// Types beside Explore's By type, Developer Storage's coverage line, and the
// inspector's evidence card of a folder the scan could not read and of the
// home folder, at 1024×640,
// 1280×800 and 1440×900 in Paper and Slate, from the screen itself. The
// folder scanned is QV_SCREENSHOT_ROOT (a realistic home, run as its owner),
// else a small home made here; its "Private" folder is refused through the
// scanner's fault seam as well, for a run as root. Disabled in the ordinary
// run; run under Xvfb with a window manager:
//
//   QV_SHOTS='FigureShots.*' tests/screenshots-linux.sh OUT

#include "core/scan/DiskScanner.hpp"
#include "core/scan/WalkContext.hpp"
#include "core/state/AppState.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/FixtureTools.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <cerrno>

using namespace qv;

namespace {

void settleFigureShot()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 500) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

void shootFigure(QWidget& window, const QString& name)
{
    settleFigureShot();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = window.frameGeometry() & screen->geometry();
    const QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(qvtest::screenshotPath(name))) << name.toStdString();
}

QString figureShotsHome(const QString& base)
{
    const QString home = base + "/home";
    qvtest::writeFile(home + "/.local/share/Trash/files/old.pdf", QByteArray(300000, 'o'));
    for (int i = 0; i < 300; ++i) {
        qvtest::writeFile(QString("%1/Pictures/p%2.jpg").arg(home).arg(i), QByteArray(20000 + 97 * i, 'p'));
        qvtest::writeFile(QString("%1/Documents/d%2.pdf").arg(home).arg(i), QByteArray(9000 + 31 * i, 'd'));
    }
    qvtest::writeFile(home + "/Videos/holiday.mp4", QByteArray(4'000'000, 'v'));
    qvtest::writeFile(home + "/Private/diary.txt", QByteArray(7000, 't'));
    QFile::link(home + "/Documents", home + "/docs-link");
    return home;
}

// Scrolls the nearest scroll area above widget until it shows.
void scrollTo(QWidget* widget, int margin)
{
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(widget, 10, margin);
            return;
        }
    }
}

void bringIntoView(QWidget& window, const QString& name)
{
    for (QWidget* widget : window.findChildren<QWidget*>(name)) {
        if (widget->isVisible()) {
            scrollTo(widget, 10);
        }
    }
}

} // namespace

TEST(FigureShots, DISABLED_FileTypesCoverageAndAnUnreadableFolder)
{
    QTemporaryDir dir;
    const QString given = qEnvironmentVariable("QV_SCREENSHOT_ROOT");
    const QString home = given.isEmpty() ? figureShotsHome(QDir(dir.path()).canonicalPath()) : QDir(given).canonicalPath();
    auto faults = std::make_shared<ScanFaults>();
    faults->openDirectory = [refused = (home + "/Private").toStdString()](std::string_view path) {
        return path == refused ? EACCES : 0;
    };

    AppState model;
    model.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    model.services().fullDiskAccessProbe = [] { return true; };
    model.services().scanRunner = [faults](const QString& root, bool,
                                           const std::function<void(const ScanProgress&)>& progress,
                                           std::stop_token token) {
        DiskScanner::Environment environment;
        environment.faults = faults;
        return DiskScanner(environment).scan(root, ScanConfiguration::defaults(), DiskScanner::defaultIndexFactory(),
                                             progress, token);
    };
    QuitGuard guard;
    MainWindow window(model, guard);
    window.show();
    model.startScan(home);
    ASSERT_TRUE(qvtest::waitUntil([&] { return model.session().scan().has_value(); }, 120000));
    ASSERT_TRUE(qvtest::settled(model));
    const ScanResult scan = *model.session().scan();
    DiskNodePtr privat;
    for (const DiskNodePtr& child : scan.root->children) {
        if (child->name == "Private") {
            privat = child;
        }
    }
    ASSERT_TRUE(privat);

    for (const Theme& theme : {Themes::paper(), Themes::slate()}) {
        const QString themeName = theme.id;
        model.setThemeID(themeName);
        ThemeEnvironment::setTheme(&window, theme);
        window.root()->setSceneTheme(theme);
        window.setPalette(theme.palette());
        for (const QSize& size : {QSize(1024, 640), QSize(1280, 800), QSize(1440, 900)}) {
            const QString suffix = QStringLiteral("-%1-%2x%3.png").arg(themeName).arg(size.width()).arg(size.height());
            window.setMinimumSize(0, 0);
            window.resize(size);
            window.move(20, 20);
            window.raise();

            model.setTab(AppTab::scan);
            model.chooseGroupMode(GroupMode::byType);
            model.displayedRoot();
            ASSERT_TRUE(qvtest::settled(model));
            settleFigureShot();
            bringIntoView(window, "fileTypesSection");
            shootFigure(window, "figures-bytype" + suffix);

            model.chooseGroupMode(GroupMode::byFolder);
            model.select(privat);
            settleFigureShot();
            for (QLabel* label : window.findChildren<QLabel*>()) {
                if (label->text() == "Size unknown" && label->isVisible()) {
                    scrollTo(label, 200);
                }
            }
            shootFigure(window, "figures-unreadable-evidence" + suffix);

            // The home holds tools' stores; it gives its own reason.
            model.select(scan.root);
            settleFigureShot();
            for (QLabel* label : window.findChildren<QLabel*>()) {
                if (label->text().compare("Evidence for review", Qt::CaseInsensitive) == 0 && label->isVisible()) {
                    scrollTo(label, 10);
                }
            }
            shootFigure(window, "figures-home-inspector" + suffix);

            model.setTab(AppTab::developer);
            shootFigure(window, "figures-developer-coverage" + suffix);
        }
    }

    // A scan of the folder that cannot be read: its header says so.
    model.startScan(home + "/Private");
    ASSERT_TRUE(qvtest::waitUntil(
        [&] { return model.session().scan() && model.session().scan()->root->path == home + "/Private"; }, 60000));
    ASSERT_TRUE(qvtest::settled(model));
    model.setTab(AppTab::scan);
    for (const Theme& theme : {Themes::paper(), Themes::slate()}) {
        ThemeEnvironment::setTheme(&window, theme);
        window.root()->setSceneTheme(theme);
        window.setPalette(theme.palette());
        window.resize(QSize(1280, 800));
        shootFigure(window, "figures-unreadable-root-" + theme.id + "-1280x800.png");
    }
}
