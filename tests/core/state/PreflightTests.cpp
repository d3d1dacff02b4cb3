// The scan-storage check before a scan, its texts, and the scan requests.

#include "ModelFixture.hpp"
#include "support/ModelTestAccess.hpp"

#include "core/foundation/Formatters.hpp"
#include "core/state/FolderAccess.hpp"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace qv;
using namespace qvtest;

namespace {

// The LL suffix makes the whole product 64-bit; 8 * GiB is 8589934592, far beyond a 32-bit int.
constexpr qint64 GiB = 1024LL * 1024 * 1024;
constexpr qint64 kBudget = 8 * GiB;
constexpr qint64 kReserve = 256LL * 1024 * 1024;

// Budget and reserve are fixed here, so a case is described by its used bytes and free bytes
// alone. An empty free value means the free space could not be told.
ScanIndex::StorageHealth health(qint64 used, std::optional<qint64> free)
{
    return ScanIndex::StorageHealth{used, kBudget, free, kReserve};
}

// Both texts are compared whole, so a changed word or apostrophe in the model fails the tests. %1
// takes the size as ByteFormat::string writes it.
const QString kBudgetText = QStringLiteral(
    "Only %1 remains in Quorvane’s scan-index budget. A large scan may not finish. Manage scan storage to remove "
    "unused indexes, or choose a smaller folder. Saved scans are kept.");
const QString kFreeText = QStringLiteral(
    "Your startup disk has %1 free. A Home or Full Computer scan creates an index and may run out of working space. "
    "Choose a smaller folder first, or continue knowing the scan may stop safely. Your files will not be changed.");

// Each test gets a fresh model whose scan runner is the scripted one, so a request goes through
// the real preflight but its scan only runs as the test directs. The model is destroyed in
// TearDown, while the scanner it was given still exists.
struct Preflight : ModelTest {
    QTemporaryDir dir;
    ScriptedScanner scanner;
    std::unique_ptr<AppState> model;

    void SetUp() override
    {
        ModelTest::SetUp();
        model = std::make_unique<AppState>();
        model->services().scanRunner = scanner.runner();
    }
    void TearDown() override
    {
        // Scans a test left held are let go before the model is destroyed.
        scanner.release();
        scanner.release();
        scanner.release();
        model.reset();
    }
    // Can be called repeatedly in a test: mkpath accepts a folder that already exists, so the path
    // stays the same.
    QString project() const
    {
        const QString path = dir.filePath("project");
        QDir().mkpath(path);
        return path;
    }
    // Waits for the storage check alone. A scan that the check allowed may still be running, or
    // not yet have reached the scanner.
    void settle() { ASSERT_TRUE(waitUntil([&] { return !model->session().isCheckingScanStorage(); })); }
};

} // namespace

TEST(StorageWarning, DecisionsAndExactTexts)
{
    const QString home = QDir::homePath();
    // Two rules are told apart by the figures. The budget rule warns for any root when a tenth or
    // less is left: 7.5 of 8 GiB used leaves 0.5, under 0.8. With 7 GiB used, 1 GiB is left and
    // that rule is quiet, so the outcome rests on free space, which warns below 5 GiB and only for
    // the home folder or "/".
    const struct {
        const char* name;
        ScanIndex::StorageHealth health;
        QString root;
        // No value means the scan may start without a warning.
        std::optional<QString> expected;
    } cases[] = {
        {"half a GiB of budget left, any root", health(kBudget - GiB / 2, 100 * GiB), "/srv/project",
         kBudgetText.arg(ByteFormat::string(GiB / 2))},
        {"over budget reports zero", health(kBudget + GiB, 100 * GiB), "/srv/project",
         kBudgetText.arg(ByteFormat::string(0))},
        {"exactly a tenth left", health(kBudget - kBudget / 10, 100 * GiB), "/srv/project",
         kBudgetText.arg(ByteFormat::string(kBudget / 10))},
        {"root with 4 GiB free", health(7 * GiB, 4 * GiB), "/", kFreeText.arg(ByteFormat::string(4 * GiB))},
        {"home with 4 GiB free", health(7 * GiB, 4 * GiB), home + "/", kFreeText.arg(ByteFormat::string(4 * GiB))},
        {"project with 4 GiB free", health(7 * GiB, 4 * GiB), "/srv/project", std::nullopt},
        {"exactly 5 GiB free", health(7 * GiB, 5 * GiB), "/", std::nullopt},
        {"free space unknown", health(7 * GiB, std::nullopt), "/", std::nullopt},
        {"home spelled in other case is not home", health(7 * GiB, 4 * GiB), home.toUpper(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppState::storageWarning(c.health, c.root), c.expected) << c.name;
    }
}

// Running below the reserve or out of budget is an error rather than a warning, so accepting the
// warning in the request does not get past it.
TEST_F(Preflight, HardStopsRefuseTheScanAndKeepTheFolderForRetry)
{
    // Each case trips one limit only: the first has an unused budget and is one byte short of the
    // reserve, the second has ample free space. The third shows that unknown free space does not
    // hide a spent budget.
    const struct {
        const char* name;
        ScanIndex::StorageHealth health;
        ScanIndex::StorageError::Kind expected;
    } cases[] = {
        {"below the reserve", health(0, kReserve - 1), ScanIndex::StorageError::Kind::reserve},
        {"budget used up", health(kBudget, 100 * GiB), ScanIndex::StorageError::Kind::budget},
        {"budget used up, free unknown", health(kBudget, std::nullopt), ScanIndex::StorageError::Kind::budget},
    };
    for (const auto& c : cases) {
        // The figures are copied into the loader, so it does not depend on the loop variable.
        model->services().storageHealthLoader = [h = c.health] { return h; };
        model->startScan(project(), {.acceptStorageWarning = true});
        // Read with no wait in between: startScan itself raises the flag, before any figures are
        // back.
        EXPECT_TRUE(model->session().isCheckingScanStorage());
        settle();
        ASSERT_TRUE(model->session().scanStorageError()) << c.name;
        EXPECT_EQ(model->session().scanStorageError()->kind(), c.expected) << c.name;
        // A refused folder is kept as the recovery path, not as the pending path, which belongs to
        // a warning the user can still accept.
        EXPECT_EQ(model->recoveryScanPath(), std::optional<QString>(project())) << c.name;
        EXPECT_FALSE(model->session().pendingScanPath()) << c.name;
        EXPECT_FALSE(model->session().isScanning()) << c.name;
    }
    // Counted over all three refusals together.
    EXPECT_EQ(scanner.startedCount(), 0);

    // Exactly at the reserve passes.
    model->services().storageHealthLoader = [] { return health(0, kReserve); };
    // 256 MiB free is also far below the 5 GiB warning limit, but a project folder is neither home
    // nor "/", so no warning holds the scan.
    model->startScan(project());
    ASSERT_TRUE(waitUntil([&] { return model->session().isScanning(); }));
    EXPECT_FALSE(model->session().scanStorageError());
}

// A warning parks the request: its text and path stay in the session and the scanner is not
// started until a second request carries the acceptance.
TEST_F(Preflight, WarningHoldsTheScanUntilTheUserAccepts)
{
    model->services().storageHealthLoader = [] { return health(7 * GiB, 4 * GiB); };
    model->startScan("/");
    settle();
    EXPECT_EQ(model->session().scanPreflightMessage(), std::optional(kFreeText.arg(ByteFormat::string(4 * GiB))));
    EXPECT_EQ(model->session().pendingScanPath(), std::optional<QString>("/"));
    EXPECT_EQ(scanner.startedCount(), 0);

    model->startScan(*model->session().pendingScanPath(), {.acceptStorageWarning = true});
    // Checked without waiting, so startScan has to clear the old warning and path itself, not
    // leave that to the new check's answer.
    EXPECT_FALSE(model->session().scanPreflightMessage()) << "a new request clears the warning";
    EXPECT_FALSE(model->session().pendingScanPath());
    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 1; }));
    EXPECT_EQ(scanner.roots.front(), "/");
}

TEST_F(Preflight, SummaryAfterAWarningSkipsTheCheck)
{
    // Counts the loader's runs. The one run belongs to the first request; a second would mean the
    // summary request measured again.
    int measured = 0;
    model->services().storageHealthLoader = [&] {
        ++measured;
        return health(7 * GiB, 4 * GiB);
    };
    model->startScan("/");
    settle();
    ASSERT_TRUE(model->session().pendingScanPath());
    // Takes no path: it scans the folder the warning left pending, which is why that is asserted
    // first.
    model->startSummaryScan();
    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 1; }));
    EXPECT_EQ(measured, 1) << "a summary request reads no storage figures";
    EXPECT_FALSE(model->session().isCheckingScanStorage());
    scanner.release();
    ASSERT_TRUE(waitUntil([&] { return model->session().scan().has_value(); }));
    // The summary's result is shown but has no saved scan behind it.
    EXPECT_FALSE(model->session().persistedScanID());
}

TEST_F(Preflight, AFailedCheckKeepsThePreviousResult)
{
    const ScanResult previous = resultFor(folder("/data", {file("/data/a", 1)}));
    model->apply(previous, false);
    // The exception's own text ends up at the end of the message shown to the user.
    model->services().storageHealthLoader = []() -> ScanIndex::StorageHealth {
        throw std::runtime_error("statvfs failed");
    };
    model->startScan(project());
    settle();
    EXPECT_EQ(model->session().scanError(),
              std::optional<QString>("Could not check scan storage. Your previous results are kept. statvfs failed"));
    ASSERT_TRUE(model->session().scan());
    EXPECT_EQ(model->session().scan()->id, previous.id);
    EXPECT_EQ(scanner.startedCount(), 0);

    model->services().storageHealthLoader = [] { return health(0, 100 * GiB); };
    // A failed check remembers its folder too, so the retry needs no path and runs the check again
    // with the new loader.
    model->retryStorageScan();
    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 1; }));
    EXPECT_EQ(scanner.roots.front(), project());
}

TEST_F(Preflight, CancellingTheCheckLeavesThePreviousResultShown)
{
    const ScanResult previous = resultFor(folder("/data", {file("/data/a", 1)}));
    model->apply(previous, false);
    // Holds the loader back, so the check cannot answer before the test allows it. This relies on
    // the loader running on another thread, since a thread must not lock a std::mutex it already
    // owns.
    std::mutex gate;
    gate.lock();
    model->services().storageHealthLoader = [&] {
        std::lock_guard wait(gate);
        return health(0, 100 * GiB);
    };
    model->startScan(project());
    QCoreApplication::processEvents();
    model->cancelScan();
    // The flag drops at once on cancelling, while the gate is still closed and no answer can have
    // come.
    EXPECT_FALSE(model->session().isCheckingScanStorage());
    // Has to come before the wait below, or a loader stuck at the gate would never let the model
    // settle.
    gate.unlock();
    ASSERT_TRUE(settled(*model)); // the preflight's answer came back, and was dropped
    EXPECT_EQ(scanner.startedCount(), 0);
    ASSERT_TRUE(model->session().scan());
    EXPECT_EQ(model->session().scan()->id, previous.id);
    EXPECT_FALSE(model->session().isCheckingScanStorage());
}

TEST_F(Preflight, TwoQuickRequestsScanOnlyTheSecond)
{
    std::mutex gate;
    gate.lock();
    // Atomic because the two checks can overlap: the first is still at the gate when the second
    // calls the loader.
    std::atomic<int> calls{0};
    model->services().storageHealthLoader = [&] {
        if (++calls == 1) {
            std::lock_guard wait(gate);
        }
        return health(0, 100 * GiB);
    };
    const QString first = project();
    const QString second = dir.filePath("second");
    QDir().mkpath(second);
    model->startScan(first);
    // Makes sure the first request's check has taken number 1. Otherwise the second request could
    // be the one caught at the gate.
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    model->startScan(second);
    EXPECT_TRUE(model->session().isCheckingScanStorage());
    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 1; }));
    // Opened only once the second scan has started, so the first answer is certain to be late.
    gate.unlock();
    scanner.release();
    ASSERT_TRUE(settled(*model)); // the first preflight's answer came back late, and was dropped
    EXPECT_EQ(scanner.startedCount(), 1);
    EXPECT_EQ(scanner.roots.front(), second);
}

// On a fresh model there is no pending, failed or cancelled request, and all three calls leave it
// idle.
TEST_F(Preflight, RequestsWithNothingToRetryDoNothing)
{
    model->startSummaryScan();
    model->retryStorageScan();
    model->retryCancelledScan();
    EXPECT_FALSE(model->session().isCheckingScanStorage());
    EXPECT_EQ(scanner.startedCount(), 0);
}

TEST_F(Preflight, FullScanNeedsTheAccessProbe)
{
    model->services().fullDiskAccessProbe = [] { return false; };
    model->services().storageHealthLoader = [] { return health(0, 100 * GiB); };
    model->scanFullComputer();
    EXPECT_TRUE(model->shell().needsFullDiskAccess());
    // The access probe comes before the storage check, so a refused request measures nothing.
    EXPECT_FALSE(model->session().isCheckingScanStorage());

    model->services().fullDiskAccessProbe = [] { return true; };
    model->scanFullComputer();
    EXPECT_FALSE(model->shell().needsFullDiskAccess());
    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 1; }));
    EXPECT_EQ(scanner.roots.front(), "/");
}

TEST_F(Preflight, FullScanStartsForEveryUserWithTheDefaultProbe)
{
    // No permission to grant here: nobody is sent to the access sheet.
    model->services().storageHealthLoader = [] { return health(0, 100 * GiB); };
    model->scanFullComputer();
    EXPECT_FALSE(model->shell().needsFullDiskAccess());
    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 1; }));
}

// The folder is chosen through a symbolic link: the bookmark is filed under the link as chosen,
// while the scan and the last path use the folder it points to.
TEST_F(Preflight, ChosenFolderIsRememberedAndRescannedThroughItsBookmark)
{
    const QString real = project();
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(real, link));
    model->services().storageHealthLoader = [] { return health(0, 100 * GiB); };
    model->services().chooseFolderPanel = [&] { return std::optional<QString>(link); };
    model->chooseFolder();
    EXPECT_TRUE(FolderAccess::bookmarks().contains(link));
    ASSERT_TRUE(waitUntil([&] { return scanner.startedCount() == 1; }));
    // The expected path is made canonical as well, since the temporary folder may itself lie
    // behind a link.
    EXPECT_EQ(scanner.roots.back(), QDir(real).canonicalPath()) << "the stored bookmark is resolved";
    EXPECT_EQ(model->lastScanPath(), std::optional<QString>(QDir(real).canonicalPath()));

    // An empty optional is what the panel gives when the user cancels.
    model->services().chooseFolderPanel = [] { return std::optional<QString>(); };
    model->chooseFolder();
    EXPECT_EQ(scanner.startedCount(), 1) << "a cancelled panel does nothing";
}
