// Every sidebar screen, the settings window and the sheets, at the three
// window sizes a Linux desktop gives (1024×640, 1280×800, 1440×900), after a
// scan of a small fixture home; saved into QV_SCREENSHOT_DIR for a person to
// look at (disabled in the normal run). Run under a virtual X server of at
// least 1440×900 with a window manager:
//
//   QT_QPA_PLATFORM=xcb DISPLAY=:42 QV_SCREENSHOT_DIR=/tmp/sheet build/bin/test_ui --gtest_also_run_disabled_tests --gtest_filter='ScreenSheet.*'

#include "core/evidence/StorageGoal.hpp"
#include "core/state/AppState.hpp"
#include "ui/explore/ReviewOpportunitiesStrip.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/SettingsWindow.hpp"

#include "support/AppFixture.hpp"
#include "support/FixtureTools.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

namespace {

void shoot(QWidget& widget, const QString& name)
{
    QTest::qWait(300);
    qvtest::settleEvents();
    widget.grab().toImage().save(qvtest::screenshotPath(name + ".png"));
}

// The window as the screen shows it, with the sheets over it.
void shootScreen(QWidget& window, const QString& name)
{
    QTest::qWait(300);
    qvtest::settleEvents();
    const QRect frame = window.frameGeometry();
    window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .toImage()
        .save(qvtest::screenshotPath(name + ".png"));
}

QDialog* openDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// A home with something for every screen: projects with their environments
// and build output, duplicate files, caches, and a long-named file.
void buildHome(const QString& home)
{
    qvtest::buildAppFixture(home + "/computer", home);
    const QByteArray photo(700'000, 'p');
    for (const char* name : {"Pictures/beach.jpg", "Pictures/Backup/beach.jpg", "Downloads/beach (1).jpg"}) {
        qvtest::writeFile(home + "/" + name, photo);
    }
    qvtest::allocatedFile(home + "/Downloads/distro-22.04-desktop-amd64-installer-image.iso", 40'000'000);
    qvtest::allocatedFile(home + "/code/webapp/node_modules/left-pad/index.js", 3'000'000);
    qvtest::writeFile(home + "/code/webapp/package.json", "{}");
    qvtest::allocatedFile(home + "/code/tool/.venv/lib/python3.11/site-packages/big.so", 9'000'000);
    qvtest::writeFile(home + "/code/tool/.venv/pyvenv.cfg", "home = /usr/bin\n");
    qvtest::writeFile(home + "/code/tool/pyproject.toml", "[project]\nname='tool'\n");
    qvtest::allocatedFile(home + "/code/rusty/target/debug/rusty", 12'000'000);
    qvtest::writeFile(home + "/code/rusty/Cargo.toml", "[package]\nname='rusty'\n");
    qvtest::allocatedFile(home + "/.cache/pip/http/wheel.bin", 5'000'000);
    qvtest::writeFile(home + "/notes/tiny.txt", "fifteen bytes!\n");
    qvtest::git(home + "/code/webapp", {"init", "-q"});
}

} // namespace

TEST(ScreenSheet, DISABLED_EveryScreenAtThreeSizes)
{
    const QString home = QDir::homePath();
    buildHome(home);
    const QString theme = qEnvironmentVariable("QV_SCREENSHOT_THEME", "paper");

    QuorvaneApp app;
    app.start();
    MainWindow* window = app.mainWindow();
    ASSERT_NE(window, nullptr);
    AppState& state = app.state();
    state.setThemeID(theme);
    const QList<QSize> sizes{{1024, 640}, {1280, 800}, {1440, 900}};
    auto tag = [&](QSize size) { return QStringLiteral("-%1x%2-%3").arg(size.width()).arg(size.height()).arg(theme); };

    for (const QSize size : sizes) {
        window->resize(size);
        state.setTab(AppTab::home);
        shoot(*window, "first-run" + tag(size));
        state.setTab(AppTab::snapshots);
        shoot(*window, "comparisons-empty" + tag(size));
    }

    state.startScan(home, {.exactFolder = false, .acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return state.session().scan().has_value() && !state.session().isScanning(); }, 120000));
    ASSERT_TRUE(waitUntil([&] { return !state.analyses().isDiscoveringOpportunities(); }, 60000));
    if (auto goal = StorageGoal::start(state.cleanupModel().storageVolume(), StorageGoal::kInitialTarget, QDateTime::currentDateTimeUtc())) {
        state.cleanupModel().setStorageGoal(goal);
    }
    state.captureSnapshot();
    qvtest::settleEvents();

    for (const QSize size : sizes) {
        window->resize(size);
        for (const AppTab tab : AppTabs::all) {
            state.setTab(tab);
            if (tab == AppTab::scan) {
                state.navigation().setVisualization(Visualization::topSizes);
                const DiskNodePtr shown = state.displayedRoot();
                DiskNodePtr file;
                shown->walk([&](const DiskNode& n) {
                    if (n.name.startsWith("distro")) {
                        file = std::const_pointer_cast<DiskNode>(n.shared_from_this());
                    }
                });
                if (file) {
                    state.select(file);
                }
                state.shell().setInspectorVisible(true);
            }
            if (tab == AppTab::duplicates) {
                state.findDuplicates();
                waitUntil([&] { return !state.analyses().isFindingDuplicates(); }, 60000);
            }
            if (tab == AppTab::apps) {
                waitUntil([&] { return !state.applications().isLoadingApps(); }, 60000);
            }
            shoot(*window, "tab-" + AppTabs::rawValue(tab) + tag(size));
            if (tab == AppTab::scan) {
                // The whole row of opportunity cards, also those scrolled out of view.
                if (auto* strip = window->findChild<ReviewOpportunitiesStrip*>()) {
                    if (auto* row = strip->findChild<QScrollArea*>()) {
                        shoot(*row->widget(), "opportunity-cards" + tag(size));
                    }
                }
            }
        }

        state.setTab(AppTab::home);
        state.shell().setShowStorageExplanation(true);
        if (QDialog* sheet = openDialog()) {
            shootScreen(*window, "understanding-storage-window" + tag(size));
            shoot(*sheet, "understanding-storage" + tag(size));
            sheet->reject();
        }
        state.shell().setShowStorageExplanation(false);
        state.shell().setShowRecommendationManager(true);
        if (QDialog* sheet = openDialog()) {
            shootScreen(*window, "hidden-suggestions-window" + tag(size));
            sheet->reject();
        }
        state.shell().setShowRecommendationManager(false);
        // The other sheets the window opens from its flags.
        const struct {
            const char* name;
            void (ShellState::*show)(bool);
        } sheets[] = {
            {"snapshots", &ShellState::setShowSnapshotInventory},
            {"scan-export", &ShellState::setShowScanExport},
            {"archive", &ShellState::setShowArchive},
            {"simulator-storage", &ShellState::setShowSimulatorStorage},
        };
        for (const auto& each : sheets) {
            (state.shell().*each.show)(true);
            if (QDialog* sheet = openDialog()) {
                shootScreen(*window, QString::fromUtf8(each.name) + "-window" + tag(size));
                sheet->reject();
            }
            (state.shell().*each.show)(false);
        }
    }

    app.openSettings();
    if (SettingsWindow* settings = app.settingsWindow()) {
        shoot(*settings, "settings-" + theme);
        settings->close();
    }
}
