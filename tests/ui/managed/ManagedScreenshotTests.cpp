/*
 * Draws each managed storage sheet over the main window and saves the result as a PNG, once for
 * each window size. The data comes from fake scripts, a small database or ready-made readings,
 * except for the last sheet, which reads the system it runs on. Each sheet is shown, waited for
 * through its finished signal, then composed with the window, checked for not being blank and
 * saved. The pictures are not compared with stored ones, so a change in looks does not fail the
 * test.
 */
#include "core/managed/ContainerInventory.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/managed/GuidedActionCatalog.hpp"
#include "core/managed/SimulatorStorageReport.hpp"
#include "core/managed/SnapshotInventory.hpp"
#include "support/TestSupport.hpp"
#include "ui/managed/ContainerStorageView.hpp"
#include "ui/managed/GuidedActionSheet.hpp"
#include "ui/managed/SQLiteBloatSheet.hpp"
#include "ui/managed/SimulatorStorageView.hpp"
#include "ui/managed/SnapshotInventoryView.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/shell/ShellFixture.hpp"
#include "ui/theme/ThemeEnvironment.hpp"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The folder comes from the environment if set there, otherwise from the test sandbox. It is
// created on each call because saving an image does not create missing folders.
QString shotPath(const QString& name)
{
    QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        dir = qvtest::sandboxRoot() + "/screenshots";
    }
    QDir().mkpath(dir);
    return dir + "/" + name;
}

// Several passes, because handling one event can post others, such as a layout that asks for a
// repaint.
void settleManaged()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

// The window with the sheet drawn where a window-modal sheet sits: centred
// horizontally, near the top.
QImage composed(QWidget& window, QDialog& sheet)
{
    settleManaged();
    QImage image = window.grab().toImage();
    const QImage front = sheet.grab().toImage();
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0, 0, 0, 60));
    // A grab is measured in device pixels, while the painter works in logical ones. At a ratio of
    // 2, a sheet grabbed 1200 pixels wide is 600 wide here and starts at x = 420 in a window of
    // 1440.
    const QSize logical = front.size() / front.devicePixelRatio();
    p.drawImage(QRect(QPoint((window.width() - logical.width()) / 2, 40), logical), front);
    return image;
}

// Samples every seventh pixel in both directions, about 26,500 points at 1440 x 900, and wants
// more than 20 different colours. A bare fill would give one.
void expectManagedNotBlank(const QImage& image)
{
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 20);
}

// Collapsed sections would be missing from the picture. Checkable tool buttons are taken to be
// their switches, so call this only once the content has been built.
void expandAll(QWidget& root)
{
    for (QToolButton* b : root.findChildren<QToolButton*>()) {
        if (b->isCheckable()) {
            b->setChecked(true);
        }
    }
}

QList<EngineObservation> sampleEngines()
{
    EngineObservation desktop;
    desktop.runtime = ContainerRuntime::desktop;
    desktop.observed = QDateTime(QDate(2026, 12, 16), QTime(14, 30));
    desktop.hostBytes = 18'400'000'000;
    desktop.logicalBytes = 68'719'476'736;
    desktop.usage = QList<ContainerUsage>{{"Images", "6.2GB", "2.1GB (33%)"}, {"Containers", "120MB", "40MB (33%)"},
                                          {"Local Volumes", "3.4GB", "1.1GB (32%)"}, {"Build Cache", "2.7GB", "2.7GB"}};
    desktop.images = QList<ContainerImage>{{"sha256:1", "postgres", "16", "432MB"}, {"sha256:2", "node", "22-alpine", "155MB"}};
    const QString id(64, 'a');
    desktop.containers = QList<ContainerRecord>{
        {id, "shop-db-1", "running", "shop", QString("/home/ann/work/shop"),
         QList<ContainerMount>{{"volume", QString("shop_pgdata"), QString("/var/lib/docker/volumes/shop_pgdata/_data"),
                                "/var/lib/postgresql/data"},
                               {"bind", std::nullopt, QString("/home/ann/work/shop/init"), "/docker-entrypoint-initdb.d"}}},
        {id, "shop-web-1", "exited", "shop", QString("/home/ann/work/shop"), QList<ContainerMount>{}},
        {id, "scratch", "exited", "", std::nullopt, QList<ContainerMount>{{"volume", QString("cache"), std::nullopt, "/c"}}}};
    // "shop_pgdata" and "cache" are each mounted by a container above, while "orphaned" is mounted
    // by none, so the picture has both kinds of volume.
    desktop.volumes = QStringList{"cache", "orphaned", "shop_pgdata"};
    EngineObservation orb;
    orb.runtime = ContainerRuntime::orb;
    orb.observed = desktop.observed;
    // This engine has a status and no lists at all, the case of an engine that could not be read.
    orb.status = ContainerInventory::unavailableStatus;
    return {desktop, orb};
}

// The window is declared last and so destroyed first, before the guard and the model it was built
// with.
class ManagedScreenshotTest : public ::testing::TestWithParam<QSize> {
protected:
    qvtest::ShellModel model;
    QuitGuard guard;
    std::unique_ptr<MainWindow> window;

    void SetUp() override
    {
        window = std::make_unique<MainWindow>(*model.state, guard);
        // A fixed theme keeps the pictures independent of the desktop's setting. It has to reach
        // the widgets, the scene and the palette separately.
        ThemeEnvironment::setTheme(window.get(), Themes::paper());
        window->root()->setSceneTheme(Themes::paper());
        window->setPalette(Themes::paper().palette());
        // resize() does not go below a widget's minimum size, so the minimum is lifted for the
        // window to take exactly the size under test.
        window->setMinimumSize(0, 0);
        window->resize(GetParam());
        window->show();
        settleManaged();
    }

    // Gives for example "-1440x900.png", so the runs for different sizes do not overwrite each
    // other's pictures.
    QString suffix() const { return QString("-%1x%2.png").arg(GetParam().width()).arg(GetParam().height()); }

    // A picture with too few colours fails the check but is still written and can be looked at. A
    // null image fails twice, as saving it returns false.
    void save(QDialog& sheet, const QString& name)
    {
        const QImage image = composed(*window, sheet);
        expectManagedNotBlank(image);
        ASSERT_TRUE(image.save(shotPath(name + suffix())));
    }
};

} // namespace

TEST_P(ManagedScreenshotTest, TheManagedStorageSheets)
{
    QTemporaryDir dir;

    // Guided action with a fake brew printing a preview.
    GuidedActionSpec spec = GuidedActionCatalog({dir.path(), {dir.path()}}).homebrewCleanup();
    // The script goes into the directory the catalogue was given and must exist before the preview
    // runs. It only prints, so nothing is removed.
    qvtest::writeScript(dir.filePath("brew"), "echo 'Would remove: /home/linuxbrew/.cache/Homebrew/downloads/"
                                              "abc--node-22.tar.gz (48.2MB)'\necho 'Would free approximately 1.3GB'");
    GuidedActionSheet guided(*model.state, spec, window.get());
    guided.show();
    // The spy is attached before the run starts, so the signal cannot be missed.
    QSignalSpy ran(&guided, &GuidedActionSheet::runFinished);
    guided.runPreview();
    ASSERT_TRUE(ran.wait(10000));
    save(guided, "guided-action");
    guided.hide();

    // SQLite inspector on an editor-like state database.
    const QString db = dir.filePath("Code/User/globalStorage/state.vscdb");
    // SQLite creates the database file but not the folders above it.
    QDir().mkpath(QFileInfo(db).absolutePath());
    {
        // The inner scope closes the connection before the sheet opens the same file. The DELETE
        // journal mode leaves no write-ahead log beside it.
        SQLiteDatabase d(db);
        d.execute("PRAGMA journal_mode = DELETE; CREATE TABLE ItemTable (key TEXT, value BLOB);");
        // The blobs grow from 40,000 to 480,000 bytes, 3,120,000 in all.
        for (int i = 0; i < 12; ++i) {
            d.run("INSERT INTO ItemTable VALUES (?, ?)",
                  {SQLiteValue(QString("workbench.panel.chat.history.%1").arg(i)), SQLiteValue::blob(QByteArray(40000 * (i + 1), 'x'))});
        }
        // Row ids run from 1 to 12, so rows 3, 6, 9 and 12 go, with 1,200,000 bytes of blobs. With
        // no VACUUM after it, their pages stay in the file as free space for the sheet to report.
        d.execute("DELETE FROM ItemTable WHERE rowid % 3 = 0;");
    }
    SQLiteBloatSheet sqlite(db, window.get());
    sqlite.show();
    // Attached after show(), which works as long as the result is delivered by the event loop that
    // wait() runs. The sheets below depend on the same.
    QSignalSpy inspected(&sqlite, &SQLiteBloatSheet::workFinished);
    ASSERT_TRUE(inspected.wait(10000));
    save(sqlite, "sqlite-inspector");
    sqlite.hide();

    // Containers and volumes, from a fake reading.
    ContainerStorageView containers(window.get(), [](std::stop_token) { return sampleEngines(); });
    containers.show();
    QSignalSpy loaded(&containers, &ContainerStorageView::loaded);
    ASSERT_TRUE(loaded.wait(5000));
    expandAll(containers);
    save(containers, "containers");
    containers.hide();

    // Simulator storage with a fake disk-image tool.
    const QString plist = dir.filePath("hdiutil.plist");
    qvtest::writeFile(plist, R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>images</key><array>
<dict><key>image-path</key><string>/Library/Developer/CoreSimulator/Images/iOS_18.2.dmg</string><key>system-entities</key><array><dict><key>mount-point</key><string>/Library/Developer/CoreSimulator/Volumes/iOS_22C150</string></dict></array></dict>
<dict><key>image-path</key><string>/Library/Developer/CoreSimulator/Cryptex/Images/watchOS.dmg</string><key>system-entities</key><array><dict><key>mount-point</key><string>/Library/Developer/CoreSimulator/Volumes/watchOS_22S99</string></dict></array></dict>
</array></dict></plist>)");
    // Prints the property list whatever arguments it gets.
    const QString hdiutil = qvtest::writeScript(dir.filePath("hdiutil"), "cat " + plist);
    // The path is captured by value, so the loader has its own copy wherever it runs. The stop
    // token is handed on to let the discovery end early.
    SimulatorStorageView simulator(QDir::homePath(), window.get(), [hdiutil](std::stop_token stop) {
        SimulatorStorage::Report r = SimulatorStorage::discover(hdiutil, stop);
        return r;
    });
    simulator.show();
    QSignalSpy found(&simulator, &SimulatorStorageView::loaded);
    ASSERT_TRUE(found.wait(10000));
    save(simulator, "simulator-storage");
    simulator.hide();

    // Local snapshots: a fake btrfs on two mounts of one file system and a
    // refusing third, then this system as it is.
    const QString listing = dir.filePath("btrfs.txt");
    // Three different path layouts, the last with a dash for both time and uuid, so the sheet also
    // has to show a snapshot without them.
    qvtest::writeFile(listing,
                      "ID 257 gen 40 cgen 31 top level 5 otime 2026-12-15 22:15:03 uuid 3f2a1b4c-5d6e-4f70-8192-a3b4c5d6e7f8 path @/.snapshots/41/snapshot\n"
                      "ID 263 gen 52 cgen 52 top level 5 otime 2026-12-16 09:00:01 uuid 0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9 path timeshift-btrfs/snapshots/2026-12-16_09-00-01/@\n"
                      "ID 270 gen 60 cgen 60 top level 5 otime - uuid - path before-upgrade\n");
    SnapshotInventory::Tools tools;
    tools.mountInfoPath = dir.filePath("mountinfo");
    // The first two mounts have different device numbers, 0:30 and 0:31, and share only the source
    // device. That is what marks them as one file system.
    qvtest::writeFile(tools.mountInfoPath, "20 1 0:30 /@ / rw - btrfs /dev/nvme0n1p2 rw\n"
                                           "21 20 0:31 /@home /home rw - btrfs /dev/nvme0n1p2 rw\n"
                                           "22 20 0:32 / /mnt/backup rw - btrfs /dev/sdb1 rw\n");
    // The script refuses by its fifth argument, which has to be the mount point. If the inventory
    // ordered its arguments differently, the third mount would get the listing as well.
    tools.btrfs = {qvtest::writeScript(dir.filePath("btrfs"), "[ \"$5\" = /mnt/backup ] && exit 1\ncat " + listing)};
    SnapshotInventoryView snapshots(window.get(), [tools](std::stop_token stop) {
        return SnapshotInventory::inventory(SnapshotInventory::commandRunner(stop), tools, stop);
    });
    snapshots.show();
    QSignalSpy listed(&snapshots, &SnapshotInventoryView::loaded);
    ASSERT_TRUE(listed.wait(10000));
    save(snapshots, "local-snapshots");
    snapshots.hide();

    // No loader is given, so the view uses its own. What it finds depends on the machine, and
    // therefore only the picture is checked.
    SnapshotInventoryView none(window.get());
    none.show();
    QSignalSpy noneListed(&none, &SnapshotInventoryView::loaded);
    ASSERT_TRUE(noneListed.wait(10000));
    none.openSnapshotTool();
    save(none, "local-snapshots-no-tools");
}

// Six pictures at each of three sizes make 18 files per full run.
INSTANTIATE_TEST_SUITE_P(Sizes, ManagedScreenshotTest, ::testing::Values(QSize(1440, 900), QSize(1280, 800), QSize(1024, 640)));
