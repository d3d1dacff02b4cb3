// Screenshots of the screens a Linux desktop user meets, taken from the
// screen itself (window frame and popups included) at 1024×640, 1280×800 and
// 1440×900: Local Snapshots over a btrfs listing, the SQLite sheet opened
// from a Cursor store under ~/.config and from a Codex log database, the
// Applications screen on a home of desktop entries and ~/.config folders,
// its leftovers, copied removal command and uninstall reviews in Paper and
// Slate, the increased-contrast theme, and the guardian opened from View ▸ Show
// Guardian. Disabled in the ordinary run; tests/screenshots-linux.sh runs
// them under Xvfb with a window manager.

#include "core/apps/AppInventory.hpp"
#include "core/apps/OrphanFinder.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/managed/SnapshotInventory.hpp"
#include "core/state/AppState.hpp"
#include "ui/apps/ApplicationsTab.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/developer/DeveloperStorageView.hpp"
#include "ui/managed/SQLiteBloatSheet.hpp"
#include "ui/managed/SnapshotInventoryView.hpp"
#include "ui/shell/GuardianWindow.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include "support/AppFixture.hpp"
#include "support/FixtureTools.hpp"
#include "support/TestSupport.hpp"
#include "support/ModelTestAccess.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// Brings a window into a prepared state at each of these sizes and saves what the screen shows of
// it. The tests with fixtures write their files first and point the scan, the services or the
// tools at them before the screen in question loads. Each then goes through the sizes, calling
// resizeAndPlace, working the widgets and passing the windows to shoot. Two kinds of waiting
// alternate: waitUntil for work with a visible end, and settleDesktop for the window manager,
// which reports none.
const QList<QSize> kDesktopSizes = {QSize(1024, 640), QSize(1280, 800), QSize(1440, 900)};

// Ends a shot's name with its size and file type: 1024 by 640 gives "-1024x640.png".
QString sizeName(const QSize& size)
{
    return QStringLiteral("-%1x%2.png").arg(size.width()).arg(size.height());
}

// Lets the window manager place and draw what changed.
void settleDesktop()
{
    QElapsedTimer waited;
    waited.start();
    // processEvents returns early when nothing is pending, so the loop repeats it until the full
    // 400 ms have passed.
    while (waited.elapsed() < 400) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// What the screen shows of these windows (frames included), saved under name.
void shoot(const QList<QWidget*>& windows, const QString& name)
{
    settleDesktop();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    QRect area;
    for (QWidget* window : windows) {
        // The frames are united into one rectangle, so a sheet and the window behind it come out
        // in a single picture.
        area |= window->frameGeometry();
    }
    // Windows are placed at 20,20, so one 1440 wide reaches past the edge of a screen of that
    // width; the part outside is cut off.
    area &= screen->geometry();
    // Window id 0 means the whole screen, which is how frames and popups get into the picture.
    const QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    // A failed ASSERT returns from shoot alone: the failure is recorded and the calling test
    // continues.
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(screenshotPath(name))) << name.toStdString();
}

void resizeAndPlace(QWidget& window, const QSize& size)
{
    // Qt holds a resize to the minimum size, so the minimum is lifted first to let the smallest
    // size through.
    window.setMinimumSize(0, 0);
    window.resize(size);
    window.move(20, 20);
    window.raise();
    settleDesktop();
}

// The member order matters: window takes references to model and guard, so it is built after them
// and destroyed before them.
struct DesktopScreen {
    AppState model;
    QuitGuard guard;
    MainWindow window{model, guard};

    DesktopScreen()
    {
        // The volume list and the disk access answer are fixed before the window is shown, so
        // neither comes from the computer running the test.
        model.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
        model.services().fullDiskAccessProbe = [] { return true; };
        // The theme goes to three places, the environment, the root's scene and the palette, and
        // all before show(), so the first paint already has it.
        ThemeEnvironment::setTheme(&window, Themes::paper());
        window.root()->setSceneTheme(Themes::paper());
        window.setPalette(Themes::paper().palette());
        window.show();
    }
};

// The Applications screen on show once its inventory and leftover search
// are done; null when either never ends.
ApplicationsTab* loadedApplications(DesktopScreen& s)
{
    // Both flags must be clear, as the leftover search takes the installed apps that the inventory
    // finds. The limit is 60 seconds.
    if (!waitUntil([&] { return !s.model.applications().isLoadingApps() && !s.model.applications().isFindingOrphans(); },
                   60000)) {
        return nullptr;
    }
    // Stays null when no tab of this type is visible, so callers check the result for that case
    // too.
    ApplicationsTab* tab = nullptr;
    for (ApplicationsTab* t : s.window.findChildren<ApplicationsTab*>()) {
        if (t->isVisible()) {
            tab = t;
        }
    }
    return tab;
}

// An SQLite file of about 8 MB of which half is free pages: an editor's
// key-value state, or an agent's log table in write-ahead mode.
void bloatedDatabase(const QString& path, bool editorState)
{
    // SQLite creates a missing file but not the directories above it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    SQLiteDatabase db(path);
    db.execute(editorState ? "PRAGMA journal_mode = DELETE;" : "PRAGMA journal_mode = WAL;");
    const QString table = editorState ? "ItemTable" : "logs";
    db.execute("CREATE TABLE " + table + " (key TEXT, value BLOB);");
    // 80 rows of 100,000 bytes make about 8,000,000 bytes of values.
    for (int i = 0; i < 80; ++i) {
        db.run("INSERT INTO " + table + " VALUES (?, ?)",
               {SQLiteValue(QString(editorState ? "aiService.prompts.%1" : "session-%1").arg(i)),
                SQLiteValue::blob(QByteArray(100'000, char('a' + i % 26)))});
    }
    // The even rowids go, 40 of the 80 rows. Without a VACUUM their pages stay in the file as free
    // pages, about 4,000,000 bytes.
    db.execute("DELETE FROM " + table + " WHERE rowid % 2 = 0;");
    if (!editorState) {
        // In write-ahead mode changes may still sit in the -wal file. The checkpoint moves them
        // into the main file and cuts the log to zero length.
        db.execute("PRAGMA wal_checkpoint(TRUNCATE);");
    }
}

} // namespace

TEST(LinuxDesktopShots, DISABLED_DatabaseSheetsFromCursorAndCodexFindings)
{
    const QString home = QDir::homePath();
    const QString cursor = home + "/.config/Cursor/User/globalStorage/state.vscdb";
    const QString codex = home + "/.codex/logs_2.sqlite";
    // Both databases must be in place before startScan, or the scan has no findings to select
    // below.
    bloatedDatabase(cursor, true);
    bloatedDatabase(codex, false);
    allocatedFile(home + "/.cache/pip/http/wheel.whl", 12'000'000);
    allocatedFile(home + "/.cache/yarn/v6/npm-react.tgz", 9'000'000);

    DesktopScreen s;
    s.model.startScan(home);
    // The scan alone is not enough: the findings are ready only once the discovery that follows it
    // has ended.
    ASSERT_TRUE(waitUntil([&] { return s.model.session().scan() && !s.model.analyses().isDiscoveringOpportunities(); }, 60000));
    s.model.setTab(AppTab::developer);
    ASSERT_TRUE(waitUntil([&] { return !s.model.analyses().isApplyingVisibility(); }));
    // An id is the finding's kind, a bar and the full path of the file. It must match the model's
    // id exactly for select() to find it.
    const struct {
        QString id;
        QString name;
    } findings[] = {{"ai.cursorStateDB|" + cursor, "sqlite-cursor"}, {"ai.codexSQLiteLogs|" + codex, "sqlite-codex"}};
    for (const QSize& size : kDesktopSizes) {
        resizeAndPlace(s.window, size);
        for (const auto& finding : findings) {
            // The visible view is searched for on each pass, since hidden views of the same type
            // are returned as well.
            DeveloperStorageView* view = nullptr;
            for (DeveloperStorageView* v : s.window.findChildren<DeveloperStorageView*>()) {
                if (v->isVisible()) {
                    view = v;
                }
            }
            ASSERT_TRUE(view);
            view->select(finding.id);
            settleEvents();
            QPushButton* inspect = nullptr; // the detail shown (an earlier one may wait for deletion)
            for (QPushButton* button : view->findChildren<QPushButton*>("inspectDatabase")) {
                if (button->isVisible()) {
                    inspect = button;
                }
            }
            ASSERT_TRUE(inspect && inspect->isVisible()) << finding.id.toStdString();
            shoot({&s.window}, "developer-" + finding.name + "-finding" + sizeName(size));
            inspect->click();
            SQLiteBloatSheet* sheet = nullptr;
            // The lambda sets sheet by reference, so after the wait it points to a sheet that has
            // finished its work.
            ASSERT_TRUE(waitUntil([&] {
                sheet = view->findChild<SQLiteBloatSheet*>();
                return sheet && !sheet->isWorking();
            }));
            shoot({&s.window, sheet}, finding.name + sizeName(size));
            // The next pass finds its sheet by type, so this one is closed and the events are run
            // before another opens.
            sheet->close();
            settleEvents();
        }
    }
}

TEST(LinuxDesktopShots, DISABLED_LocalSnapshotsOverABtrfsListing)
{
    QTemporaryDir dir;
    const QString listing = dir.filePath("btrfs.txt");
    // The last entry has a dash for both its time and its uuid, so a listing with missing values
    // is shown too.
    writeFile(listing,
              "ID 257 gen 40 cgen 31 top level 5 otime 2026-12-15 22:15:03 uuid 3f2a1b4c-5d6e-4f70-8192-a3b4c5d6e7f8 path @/.snapshots/41/snapshot\n"
              "ID 258 gen 44 cgen 44 top level 5 otime 2026-12-16 06:00:02 uuid 4a2b1c4d-5e6f-4a70-8b92-c3d4e5f60718 path @/.snapshots/42/snapshot\n"
              "ID 263 gen 52 cgen 52 top level 5 otime 2026-12-16 09:00:01 uuid 0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9 path timeshift-btrfs/snapshots/2026-12-16_09-00-01/@\n"
              "ID 270 gen 60 cgen 60 top level 5 otime - uuid - path before-upgrade\n");
    SnapshotInventory::Tools tools;
    tools.mountInfoPath = dir.filePath("mountinfo");
    // Three btrfs mounts: / and /home on one device, /mnt/backup on another.
    writeFile(tools.mountInfoPath, "20 1 0:30 /@ / rw - btrfs /dev/nvme0n1p2 rw\n"
                                   "21 20 0:31 /@home /home rw - btrfs /dev/nvme0n1p2 rw\n"
                                   "22 20 0:32 / /mnt/backup rw - btrfs /dev/sdb1 rw\n");
    // The script takes the place of the btrfs command. It prints the listing, except when its
    // fifth argument is /mnt/backup, where it exits with 1, so one mount fails while the others
    // answer.
    tools.btrfs = {writeScript(dir.filePath("btrfs"), "[ \"$5\" = /mnt/backup ] && exit 1\ncat " + listing)};

    DesktopScreen s;
    s.model.setTab(AppTab::home);
    for (const QSize& size : kDesktopSizes) {
        resizeAndPlace(s.window, size);
        // The view lives for one pass and goes before the window that is its parent. The lambda
        // holds its own copy of tools, and the stop token reaches both the command runner and the
        // inventory.
        SnapshotInventoryView snapshots(&s.window, [tools](std::stop_token stop) {
            return SnapshotInventory::inventory(SnapshotInventory::commandRunner(stop), tools, stop);
        });
        // The spy has to exist before open(). wait() looks for a signal emitted from then on, so
        // the loading must end after open() has returned.
        QSignalSpy listed(&snapshots, &SnapshotInventoryView::loaded);
        snapshots.open();
        ASSERT_TRUE(listed.wait(10000));
        shoot({&s.window, &snapshots}, "local-snapshots-btrfs" + sizeName(size));
        snapshots.close();
    }
}

// A home with desktop entries of every kind, an app whose data folder is
// named after its program (not its Name=), and the data of removed apps.
TEST(LinuxDesktopShots, DISABLED_ApplicationsAndTheIncreasedContrastTheme)
{
    // The directory acts as the root of a whole computer, with its own /usr, /var and /home/me,
    // and is deleted with this object at the end of the test.
    QTemporaryDir fixtureDir(QDir::homePath() + "/computer-XXXXXX");
    const QString root = fixtureDir.path();
    const QString home = root + "/home/me";
    buildAppFixture(root, home);
    const QString magick = root + "/usr/share/applications/display-im6.q16.desktop";
    writeFile(magick, "[Desktop Entry]\nType=Application\nName=ImageMagick (color depth=q16)\n"
                      "Exec=display-im6.q16 %F\nStartupWMClass=display-im6.q16\nIcon=display-im6.q16\n");
    // dpkg keeps a list of the files each package installed; this one ties the desktop entry to a
    // package.
    writeFile(root + "/var/lib/dpkg/info/imagemagick-6.q16.list", (magick + "\n").toUtf8());
    writeFile(home + "/.config/ImageMagick/policy.xml", appFixtureBigFile());
    for (const char* removed : {".config/Slack", ".config/discord", ".cache/spotify-old"}) {
        writeFile(home + "/" + removed + "/data", appFixtureBigFile());
        // The file is aged before its folder, because creating the file had renewed the folder's
        // own modification time.
        age(home + "/" + removed + "/data", 400);
        age(home + "/" + removed, 400);
    }

    DesktopScreen s;
    // Both services ignore the home they are handed and use the fixture's. They are set before
    // setTab so that the screen's first load already goes through them.
    s.model.services().appInventory = [=](const QString&) {
        return AppInventory::discover(AppSources::underRoot(root, home));
    };
    s.model.services().orphanSearch = [=](const std::vector<InstalledApp>& installed, const QString&, qint64 size, int days) {
        return OrphanFinder::scan(installed, home, size, days);
    };
    s.model.setTab(AppTab::apps);
    ApplicationsTab* tab = loadedApplications(s);
    ASSERT_TRUE(tab);
    for (const QSize& size : kDesktopSizes) {
        resizeAndPlace(s.window, size);
        tab->setShowingOrphans(false);
        for (const InstalledApp& app : s.model.applications().apps()) {
            // The full name goes on with "(color depth=q16)", so only its start is compared.
            if (app.name.startsWith("ImageMagick")) {
                qvtest::writable(s.model).applications().setSelectedApp(app);
            }
        }
        shoot({&s.window}, "applications-linux-home" + sizeName(size));
        tab->setShowingOrphans(true);
        shoot({&s.window}, "applications-leftovers-linux-home" + sizeName(size));
        tab->setShowingOrphans(false);
    }

    // The contrast setting stays on from here to the end, so the ordinary pictures are taken
    // before it.
    s.window.root()->setAccessibility(true, false);
    for (const QSize& size : kDesktopSizes) {
        resizeAndPlace(s.window, size);
        s.model.setTab(AppTab::home);
        shoot({&s.window}, "increased-contrast-home" + sizeName(size));
        s.model.setTab(AppTab::apps);
        shoot({&s.window}, "increased-contrast-applications" + sizeName(size));
    }
}

// Removed apps' leftovers titled by their ids, the copied removal command of
// a Debian package, and the reviews of Review Uninstall (a Debian package's,
// which keeps its data, and an AppImage's), in Paper and Slate.
TEST(LinuxDesktopShots, DISABLED_LeftoversAndUninstallReviews)
{
    QTemporaryDir fixtureDir(QDir::homePath() + "/computer-XXXXXX");
    const QString root = fixtureDir.path();
    const QString home = root + "/home/me";
    buildAppFixture(root, home);
    writeFile(home + "/.local/share/Trash/files/old.txt", "o");
    // Flatpak keeps each app's data in a folder under ~/.var/app named by the app's id.
    for (const char* removed : {".var/app/net.example.Pizarra", ".var/app/org.example.Radiola"}) {
        writeFile(home + "/" + removed + "/data/store", appFixtureBigFile());
        age(home + "/" + removed, 200);
    }
    DesktopScreen s;
    s.model.services().appInventory = [=](const QString&) {
        return AppInventory::discover(AppSources::underRoot(root, home));
    };
    s.model.services().orphanSearch = [=](const std::vector<InstalledApp>& installed, const QString&, qint64 size,
                                          int days) { return OrphanFinder::scan(installed, home, size, days); };
    s.model.setTab(AppTab::apps);
    ApplicationsTab* tab = loadedApplications(s);
    ASSERT_TRUE(tab);
    // The detail on show (the one it replaced may wait for its deletion).
    const auto button = [&](const char* name) -> QPushButton* {
        for (QPushButton* b : tab->findChildren<QPushButton*>(name)) {
            if (b->isVisible()) {
                return b;
            }
        }
        return nullptr;
    };
    // A name that matches no app leaves the earlier selection in place. Settling gives the new
    // detail time to appear before its buttons are looked up.
    const auto select = [&](const QString& name) {
        for (const InstalledApp& app : s.model.applications().apps()) {
            if (app.name == name) {
                qvtest::writable(s.model).applications().setSelectedApp(app);
            }
        }
        settleDesktop();
    };
    // What Review Uninstall shows: the review, or the alert saying why
    // nothing was staged; then whatever the window shows once it is closed.
    const auto review = [&](const QString& name, const QString& shot) {
        select(name);
        ASSERT_TRUE(button("reviewUninstall")) << name.toStdString();
        // The click must return while the sheet is still open, because the wait for it starts only
        // afterwards.
        button("reviewUninstall")->click();
        QWidget* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = QApplication::activeModalWidget()) != nullptr; }))
            << name.toStdString();
        shoot({&s.window, sheet}, shot);
        // A review is left through its Done button; any other dialog, such as the alert, is just
        // closed.
        if (auto* cleanup = qobject_cast<CleanupReview*>(sheet)) {
            cleanup->doneButton()->click();
        } else {
            sheet->close();
        }
        settleDesktop();
        // Closing the first sheet may bring up another. It gets its own picture, named with
        // "after-" in front, and is closed so that it does not block the next review.
        if (QWidget* left = QApplication::activeModalWidget()) {
            shoot({&s.window, left}, "after-" + shot);
            left->close();
        }
        // What was staged for one app must be gone before the next review, or Tool's would list
        // the items of Notes as well.
        s.model.cleanup().clear();
        settleDesktop();
    };
    for (const Theme* theme : {&Themes::paper(), &Themes::slate()}) {
        // The application's palette is set along with the window's, so that the sheets opened
        // later follow the theme too.
        QApplication::setPalette(theme->palette());
        s.window.setPalette(theme->palette());
        ThemeEnvironment::setTheme(&s.window, *theme);
        s.window.root()->setSceneTheme(*theme);
        const QString look = "-" + theme->id;
        for (const QSize& size : kDesktopSizes) {
            resizeAndPlace(s.window, size);
            tab->setShowingOrphans(true);
            shoot({&s.window}, "apps-leftovers" + look + sizeName(size));
            tab->setShowingOrphans(false);
            // The command and its button belong to the selected app, so Notes is selected before
            // the button is looked up.
            select("Notes");
            ASSERT_TRUE(button("packageManager"));
            button("packageManager")->click();
            shoot({&s.window}, "apps-command-copied" + look + sizeName(size));
            review("Notes", "apps-review-debian" + look + sizeName(size));
            review("Tool", "apps-review-appimage" + look + sizeName(size));
        }
    }
}

// The whole application, the guardian opened through its menu command the
// way a person does (the menu closes, then the panel opens).
TEST(LinuxDesktopShots, DISABLED_GuardianFromTheViewMenu)
{
    QuorvaneApp app;
    app.start();
    MainWindow* window = nullptr;
    // The main window is picked out of the application's top-level widgets by its type.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<MainWindow*>(w)) {
            window = main;
        }
    }
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    GuardianWindow* guardian = app.guardianWindow();
    ASSERT_TRUE(guardian);
    QMenu* view = nullptr;
    QAction* show = nullptr;
    for (QAction* menu : window->menuBar()->actions()) {
        // Menu titles mark their shortcut letter with &, so "&View" has to lose it before the
        // comparison.
        if (menu->menu() && menu->text().remove('&') == "View") {
            view = menu->menu();
        }
    }
    ASSERT_TRUE(view);
    for (QAction* action : view->actions()) {
        if (action->text() == "Show Guardian") {
            show = action;
        }
    }
    ASSERT_TRUE(show) << "View ▸ Show Guardian is always there";
    for (const QSize& size : kDesktopSizes) {
        resizeAndPlace(*window, size);
        window->activateWindow();
        // Activating the menu's action in the bar opens the menu, as a click on its title would.
        window->menuBar()->setActiveAction(view->menuAction());
        ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
        settleDesktop();
        view->setActiveAction(show);
        // Return triggers the highlighted command and closes the menu; the guardian appears after
        // that, hence the wait.
        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return guardian->isVisible(); }));
        // Two rounds make at least 800 ms, time for a panel that closes on losing the focus to do
        // so before the check below.
        settleDesktop();
        settleDesktop();
        ASSERT_TRUE(guardian->isVisible()) << "the guardian closed by itself";
        shoot({window, guardian}, "guardian-openbox" + sizeName(size));
        QTest::keyClick(guardian, Qt::Key_Escape);
        // The guardian must be hidden before the next size, or that pass's wait for it would
        // succeed at once on the old panel.
        ASSERT_TRUE(waitUntil([&] { return !guardian->isVisible(); })) << "Escape closes it";
    }
}
