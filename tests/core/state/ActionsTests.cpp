// Staging the selection and an application, and starting a reviewed run.

#include "ModelFixture.hpp"

#include "core/apps/InstalledApp.hpp"
#include "support/ModelTestAccess.hpp"

#include <atomic>
#include <QFileInfo>

using namespace qv;
using namespace qvtest;

using Actions = ModelTest;

// Runs three attempts on one model: a synthetic node, a real file while a scan runs, then the same
// file when idle. The queue is checked as empty after the first two, so the single item at the end
// can come only from the third.
TEST_F(Actions, StageSelectionNamesTheChartAndSkipsSyntheticNodes)
{
    const QString path = QDir::homePath() + "/Movies/clip.mov";
    ASSERT_TRUE(writeFile(path, QByteArray(3000, 'x')));
    const DiskNodePtr clip = file(path, 4096);
    // The rollup stands for 12 files and carries a size and a file count, so it does not look like
    // an empty node. Its path names nothing that was written to disk.
    const DiskNodePtr rollup = DiskNode::create({.id = QUuid::createUuid(),
                                                 .path = QDir::homePath() + "/Movies/〈more items〉",
                                                 .name = "12 more items", .logicalSize = 10, .allocatedSize = 10,
                                                 .fileCount = 12, .isSynthetic = true});
    AppState model;
    model.apply(resultFor(folder(QDir::homePath() + "/Movies", {clip, rollup})), false);

    model.select(rollup);
    model.stageSelection();
    EXPECT_TRUE(model.cleanup().items().empty());

    model.select(clip);
    // The flag is set directly instead of starting a scan, so no scan work runs beside the test.
    // It has to be cleared again below, or the last attempt would be refused for the same reason.
    qvtest::writable(model).session().setIsScanning(true);
    model.stageSelection();
    EXPECT_TRUE(model.cleanup().items().empty()) << "nothing is staged while a scan runs";
    qvtest::writable(model).session().setIsScanning(false);

    // The chart decides the reason text: with topSizes shown, the item reads "Staged from Ranked
    // Items", which uses the chart's display name and not the enumerator's.
    qvtest::writable(model).navigation().setVisualization(Visualization::topSizes);
    model.stageSelection();
    // A fatal check, because front() on an empty list is undefined. On failure it prints the
    // queue's own error text.
    ASSERT_EQ(model.cleanup().items().size(), 1u) << model.cleanup().lastError().value_or("").toStdString();
    EXPECT_EQ(model.cleanup().items().front().reason, "Staged from Ranked Items");
    EXPECT_EQ(model.cleanup().items().front().path, path);
}

// Both leftovers exist on disk and are listed on the app in the same way. What sets the second
// apart is its "name match" reason and its folder name, tool-ish, and it must stay out of the
// queue.
TEST_F(Actions, UninstallStagesTheBundleAndItsLeftoversButNotNameMatches)
{
    const QString home = QDir::homePath();
    const QString bundle = home + "/Applications/Tool.app";
    const QString support = home + "/Library/Application Support/Tool";
    const QString guessed = home + "/Library/Caches/tool-ish";
    ASSERT_TRUE(writeFile(bundle + "/Contents/Info.plist", "x"));
    ASSERT_TRUE(writeFile(support + "/data.db", "x"));
    ASSERT_TRUE(writeFile(guessed + "/c", "x"));

    InstalledApp app;
    app.id = QUuid::createUuid();
    app.path = bundle;
    app.name = "Tool";
    // An invented size: the bundle on disk holds a one-byte Info.plist. Finding 123456 on the
    // staged item below shows that the size is taken from this record and not measured again.
    app.bundleSize = 123456;
    app.leftovers.push_back({QUuid::createUuid(), support, 5000, "Application Support"});
    app.leftovers.push_back(
        {QUuid::createUuid(), guessed, 700, "Caches (name match — review association)"});

    AppState model;
    model.uninstall(app);
    std::vector<std::pair<QString, CleanupItem::Kind>> staged;
    for (const CleanupItem& item : model.cleanup().items()) {
        staged.push_back({item.path, item.kind});
    }
    // Compared as an ordered list, so the bundle must come before its leftover, and each must
    // carry its own kind.
    const std::vector<std::pair<QString, CleanupItem::Kind>> expected{
        {bundle, CleanupItem::Kind::application}, {support, CleanupItem::Kind::leftover}};
    EXPECT_EQ(staged, expected) << model.cleanup().lastError().value_or("").toStdString();
    ASSERT_EQ(model.cleanup().items().size(), 2u);
    EXPECT_EQ(model.cleanup().items()[0].reason, "Application bundle");
    EXPECT_EQ(model.cleanup().items()[0].allocatedSize, 123456);
    EXPECT_EQ(model.cleanup().items()[1].reason, "Application Support");
    EXPECT_EQ(model.cleanup().items()[1].name, "Tool");
    // Staging something opens the review. The next test checks the opposite, where nothing is
    // staged and the review stays closed.
    EXPECT_TRUE(model.cleanup().showReview());
}

// An app whose own files are not the user's is never staged, and it stays
// installed, so its data stays too: no review opens, the staging alert says
// why.
TEST_F(Actions, UninstallOfAnAppTheUserDoesNotOwnSaysWhyAndStagesNothing)
{
    const QString home = QDir::homePath();
    const QString leftover = home + "/.config/vim-thing";
    ASSERT_TRUE(writeFile(leftover + "/rc", "x"));
    // An empty owner means that no package is known for the app. The said field holds only the
    // first part of the message; the sentence about the kept data is the same in each case and is
    // added in the loop.
    struct Case {
        const char* name;
        InstalledApp::Source source;
        QString path;
        std::optional<PackageOwner> owner;
        QString said;
    };
    // The Debian text names the owning package, vim-common, and not the app or its desktop file.
    // The Flatpak app lies under the home folder and is refused all the same, so location alone
    // does not make an app stageable.
    const std::vector<Case> cases{
        {"Vim", InstalledApp::Source::desktopEntry, "/usr/share/applications/vim.desktop",
         PackageOwner{PackageOwner::Kind::dpkg, "vim-common", false},
         "Vim: installed from a Debian package, so it is removed with “apt remove vim-common” (as root), not "
         "moved to the Trash."},
        {"Editor", InstalledApp::Source::flatpak, home + "/.local/share/flatpak/app/org.example.Editor",
         PackageOwner{PackageOwner::Kind::flatpak, "org.example.Editor", true},
         "Editor: managed by Flatpak, so it is removed with the Flatpak button in its details, not moved to "
         "the Trash."},
        {"Shared", InstalledApp::Source::desktopEntry, "/usr/share/applications/shared.desktop", std::nullopt,
         "Shared: its files belong to the system or another account, so they are not moved to the Trash."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledApp app;
        app.id = QUuid::createUuid();
        app.source = c.source;
        app.path = c.path;
        app.name = c.name;
        app.owner = c.owner;
        // This leftover is a real folder in the user's home and is not marked as a name match. It
        // is held back because the app stays installed, not because of doubt about whose data it
        // is.
        app.leftovers.push_back({QUuid::createUuid(), leftover, 4096, "Configuration"});

        // A new model for each case, so that an error text or queue entry from one case cannot
        // satisfy the checks of the next.
        AppState model;
        model.uninstall(app);
        EXPECT_TRUE(model.cleanup().items().empty());
        EXPECT_EQ(model.cleanup().lastError().value_or(""),
                  c.said + " Its data in your home folder stays while it is installed.");
        EXPECT_FALSE(model.cleanup().showReview());
    }
}

TEST_F(Actions, AFailedRunLeavesItsTextInTheQueueAndStillRefreshesVolumes)
{
    const QString path = QDir::homePath() + "/Downloads/old.iso";
    ASSERT_TRUE(writeFile(path, QByteArray(3000, 'x')));
    AppState model;
    std::atomic<int> volumeReads = 0; // read on the model's pool
    // Replaced before the run so that the refresh is counted. The empty list also keeps the
    // machine's real volumes out of the test.
    model.services().volumeProvider = [&] {
        ++volumeReads;
        return std::vector<VolumeInfo>{};
    };
    ASSERT_TRUE(model.cleanup().stage(CleanupItem::make(path, "old.iso", 4096, CleanupItem::Kind::file, "test")));
    // A reviewed list that differs from what is staged is refused before anything moves.
    std::vector<CleanupItem> reviewed{CleanupItem::make(path + ".other", "x", 1, CleanupItem::Kind::file, "t")};
    EXPECT_FALSE(model.cleanupModel().moveToTrash(reviewed)) << "refused before anything moved";
    // The refresh runs on the pool, so the count is polled. The condition asks for exactly one
    // read, so a refused run must refresh the volumes once and not repeatedly.
    ASSERT_TRUE(waitUntil([&] { return volumeReads == 1; }));
    // Checked after the volume read has happened, so it also shows that the refresh leaves the
    // error text in place.
    EXPECT_TRUE(model.cleanup().lastError().has_value());
    EXPECT_TRUE(QFileInfo::exists(path));
}

// Goes through four states in order: no scan, a summary-only scan, a full scan, and a full scan
// with another one running. The tab is set back to home before each later attempt, so a change of
// tab can come only from captureSnapshot.
TEST_F(Actions, CaptureSnapshotSavesTheShownScanFromTheComparisonsTab)
{
    AppState model;
    EXPECT_FALSE(model.captureSnapshot());
    EXPECT_EQ(model.shell().tab(), AppTab::home) << "without a scan the tab stays";

    ScanResult summary = resultFor(folder("/data/low", {file("/data/low/a", 10)}));
    // The summary has a root and a child like the full scan below. This flag alone makes it unfit
    // to save, and the tab still switches so that the user sees the explanation there.
    summary.summaryOnly = true;
    model.apply(summary, false);
    model.setTab(AppTab::home);
    EXPECT_FALSE(model.captureSnapshot());
    EXPECT_EQ(model.shell().tab(), AppTab::snapshots);
    EXPECT_EQ(model.snapshots().lastError().value_or(""),
              "Low-storage summaries cannot be saved as comparison points. Scan a smaller folder with an index "
              "to create a comparable baseline.");
    EXPECT_TRUE(model.snapshots().snapshots().empty());

    model.apply(resultFor(folder("/data/full", {file("/data/full/a", 10)})), false);
    model.setTab(AppTab::home);
    // True means that the save was started, not that it is finished. That is why the restart check
    // can still see it running and the test then waits for isSaving to clear.
    ASSERT_TRUE(model.captureSnapshot());
    EXPECT_EQ(model.shell().tab(), AppTab::snapshots);
    EXPECT_FALSE(model.canSafelyRestart()) << "a running save is work in progress";
    ASSERT_TRUE(waitUntil([&] { return !model.snapshots().isSaving(); }));
    // The notice uses the last component of the scanned path: /data/full becomes "full".
    EXPECT_EQ(model.snapshots().lastNotice().value_or(""), "Comparison point saved for full.");
    // The refusal left by the summary attempt must be gone once a save succeeds.
    EXPECT_FALSE(model.snapshots().lastError());
    EXPECT_TRUE(model.canSafelyRestart());

    model.setTab(AppTab::home);
    qvtest::writable(model).session().setIsScanning(true);
    EXPECT_FALSE(model.captureSnapshot());
    EXPECT_EQ(model.shell().tab(), AppTab::home) << "nothing during a scan";
}

TEST_F(Actions, CopyPathWritesRealPathsOnly)
{
    AppState model;
    std::vector<QString> written;
    model.copyPath(file("/data/a.bin", 1)); // no writer installed: nothing happens
    model.setPasteboardWriter([&](const QString& text) { written.push_back(text); });
    const DiskNodePtr rollup = DiskNode::create({.id = QUuid::createUuid(), .path = "/data/〈3 more〉", .name = "3 more",
                                                 .logicalSize = 1, .allocatedSize = 1, .fileCount = 3,
                                                 .isSynthetic = true});
    model.copyPath(nullptr);
    model.copyPath(rollup);
    // One check covers three calls: a copy before a writer was installed, a null node and a
    // synthetic node.
    EXPECT_TRUE(written.empty());
    model.copyPath(folder("/data/My Folder", {}));
    // The path is handed over as it is, with no quotes or escapes around the space.
    EXPECT_EQ(written, std::vector<QString>{"/data/My Folder"});
}
