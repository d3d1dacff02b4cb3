// The evidence of one selected item: the cleanup verdict for protected,
// tool-managed and ordinary items, the coverage texts, the inspector's
// probing passes (a superseded selection's results are dropped) and the
// storage explanation (the "Used minus measured" row only for "/", and a
// reading for a replaced scan never replacing the current one).

#include "core/evidence/EvidenceInspector.hpp"
#include "core/evidence/StorageExplanation.hpp"

#include "support/TestSupport.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace qv;
using P = StorageEvidence::Protection;

namespace {

// Builds the node only; nothing is written to disk. The random ID is what tells two selections
// apart, and the name is the part of the path after the last slash.
DiskNodePtr evidenceItem(const QString& path, qint64 size = 4096, bool synthetic = false)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .logicalSize = size, .allocatedSize = size, .fileCount = 1, .isSynthetic = synthetic});
}

// The root's path decides which items the scan covers, and the skipped count feeds the coverage
// texts. The times are fixed, one minute apart, so they can be compared exactly. For "/" the name
// is empty, as nothing follows the last slash.
ScanResult scanOf(const QString& rootPath, qint64 allocated, qint64 skipped = 0)
{
    ScanResult scan;
    scan.id = QUuid::createUuid();
    scan.root = DiskNode::create({.id = QUuid::createUuid(), .path = rootPath, .name = rootPath.section('/', -1),
                                  .isDirectory = true, .logicalSize = allocated, .allocatedSize = allocated,
                                  .fileCount = 1});
    scan.startedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    scan.finishedAt = scan.startedAt.addSecs(60);
    scan.skippedCount = skipped;
    return scan;
}

// A null total or free stands for a reading that could not be had. The mount path is "/" in every
// sample, so in the folder cases below it is the scan's root, not the sample, that rules the
// comparison out.
VolumeSample sample(std::optional<qint64> total, std::optional<qint64> free, const QString& name = "Root")
{
    VolumeSample s;
    s.volumeName = name;
    s.mountPath = "/";
    s.total = total;
    s.free = free;
    s.date = QDateTime::currentDateTime();
    return s;
}

// A gate the worker waits at until the test opens it.
struct EvidenceGate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    // The predicate covers both orders: a worker that arrives after release() passes at once, and
    // a spurious wake-up sends it back to waiting.
    void wait()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return open; });
    }
    // Once opened the gate stays open. The flag is set under the mutex so that a worker between
    // its check and its sleep can't miss the change.
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
};

} // namespace

// The two download files lie in the same folder and differ in existence, which alone turns
// reviewable into unavailable. The roll-up has no file on disk either, yet it must be a summary,
// so being synthetic outweighs being missing.
TEST(StorageEvidenceTest, TheVerdictFollowsThePolicyForEachKindOfItem)
{
    const QString home = QDir::homePath();
    struct Case {
        const char* name;
        QString path;
        bool create;
        bool synthetic;
        P expected;
    } cases[] = {
        {"a private key", home + "/.ssh/id_ed25519", true, false, P::protected_},
        {"a model another tool manages", home + "/.ollama/models/blobs/sha256-1", true, false, P::managed},
        {"an ordinary download", home + "/Downloads/report.pdf", true, false, P::reviewable},
        {"a deleted download", home + "/Downloads/gone.pdf", false, false, P::unavailable},
        {"a roll-up of small files", home + "/Downloads/12 more items", false, true, P::summary},
    };
    for (const Case& c : cases) {
        // The file must really exist: a path that is not there would be judged unavailable,
        // whatever the policy says about its folder.
        if (c.create) {
            ASSERT_TRUE(qvtest::writeFile(c.path, "data")) << c.name;
        }
        const DiskNodePtr node = evidenceItem(c.path, 4096, c.synthetic);
        EXPECT_EQ(StorageEvidence::assessProtection(*node).protection, c.expected) << c.name;
        // The evidence built for a synthetic node is a summary whatever verdict is passed.
        EXPECT_EQ(StorageEvidence(*node, nullptr, P::reviewable).protection,
                  c.synthetic ? P::summary : P::reviewable)
            << c.name;
    }
}

// A folder holding tool-managed stores names the tools of the stores found
// in it, by their names here; a store's own item names its one tool. The
// home holds them all but is no tool's: it gives its own reason.
TEST(StorageEvidenceTest, AManagedItemNamesTheOwnersOfTheStoresFoundInside)
{
    // The stores are real files, because the owners named in the text are those of the stores
    // found on disk under the selected folder.
    const QString home = QDir::homePath();
    const QString homeReason = "The cleanup policy excludes this location. Inspect individual personal files instead.";
    const struct {
        const char* what;
        QStringList stores; // created below home
        QString selected;   // below home
        QString title;
        QString detail;
    } cases[] = {
        {"a home with a model store and Flatpak apps", {".ollama/models/blobs/sha256-1", ".local/share/flatpak/app/x"},
         "", "Protected from cleanup", homeReason},
        {"a home with three stores",
         {".docker/desktop/vms/0/data/Docker.raw", ".ollama/models/m", ".local/share/containers/storage/s"}, "",
         "Protected from cleanup", homeReason},
        {"a folder holding two stores", {".local/share/flatpak/app/x", ".local/share/containers/storage/s"}, ".local",
         "Managed by another app",
         "Use the owning app (Flatpak or Podman) to manage this storage. It cannot be added to the Review Queue."},
        {"a folder holding one store", {".local/share/flatpak/app/x", ".ollama/models/m"}, ".local",
         "Managed by another app",
         "Use the owning app (Flatpak) to manage this storage. It cannot be added to the Review Queue."},
        {"an item inside a store", {".ollama/models/blobs/sha256-1"}, ".ollama/models/blobs", "Managed by another app",
         "Use the owning app (Ollama) to manage this storage. It cannot be added to the Review Queue."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Creates just this case's stores. In the case with one store the Ollama files lie beside
        // .local and not in it, so only Flatpak may be named.
        for (const QString& store : c.stores) {
            ASSERT_TRUE(qvtest::writeFile(home + '/' + store, "data"));
        }
        // An empty selection means the home folder itself, passed without a trailing slash.
        const DiskNodePtr node = evidenceItem(c.selected.isEmpty() ? home : home + '/' + c.selected);
        const StorageEvidence evidence(*node, nullptr, StorageEvidence::assessProtection(*node));
        EXPECT_EQ(StorageEvidence::title(evidence.protection), c.title);
        EXPECT_EQ(evidence.detail(), c.detail);
        // The home cases are the ones with an empty selection, and just those must name no owner
        // even though stores lie below them.
        EXPECT_EQ(evidence.managedBy.isEmpty(), c.selected.isEmpty());
        // Leftovers would change the next case: the Podman store of the two-store case lies in
        // .local too, so the one-store case after it would name both tools.
        for (const char* top : {".ollama", ".local", ".docker"}) {
            QDir(home + '/' + top).removeRecursively();
        }
    }
}

// Coverage belongs to a scan, so it applies only to an item inside that scan's root. Each text is
// checked whole, because it must not claim more than the scan knows about the item.
TEST(StorageEvidenceTest, CoverageSaysWhatTheScanOfTheItemLeftOut)
{
    // The count is written with the default locale, and the expected "2,500" needs US digit
    // grouping. The default holds for the whole process, hence the reset at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const DiskNodePtr inside = evidenceItem("/Users/me/Pro/file");
    // "/Users/me/Project" begins with the same letters as the scanned "/Users/me/Pro" but is
    // another folder. A plain text prefix test would take this item as covered.
    const DiskNodePtr beside = evidenceItem("/Users/me/Project/file");
    const ScanResult partial = scanOf("/Users/me/Pro", 10, 2500);
    const ScanResult complete = scanOf("/Users/me/Pro", 10, 0);
    // The root "/" already ends in the separator, so it is the edge case for a check that appends
    // a slash to the root before comparing.
    const ScanResult whole = scanOf("/", 10, 1);

    const StorageEvidence a(*inside, &partial, P::checking);
    EXPECT_EQ(a.coverage.explanation(), "This scan excluded 2,500 locations. This is scan-wide coverage, not proof "
                                        "that this item is incomplete.");
    EXPECT_EQ(a.scanFinishedAt, partial.finishedAt);
    EXPECT_EQ(StorageEvidence(*inside, &complete, P::checking).coverage.explanation(),
              "No exclusions were reported by this scan. Files can still change after they are measured.");
    EXPECT_EQ(StorageEvidence(*beside, &whole, P::checking).coverage.excludedLocations, 1);
    // A scan of another folder and no scan at all must look the same: one text, and no scan times
    // that could be taken for this item's.
    for (const StorageEvidence& outside : {StorageEvidence(*beside, &partial, P::checking),
                                           StorageEvidence(*inside, nullptr, P::checking)}) {
        EXPECT_EQ(outside.coverage.explanation(), "There is no matching scan coverage record for this selection.");
        EXPECT_FALSE(outside.scanStartedAt);
        EXPECT_FALSE(outside.scanFinishedAt);
    }
    QLocale::setDefault(QLocale::c());
}

// The first selection's pass is held at a gate while the second one completes, then let go, so the
// stale result is certain to come last.
TEST(StorageEvidenceTest, ASupersededSelectionsResultsAreDropped)
{
    EvidenceGate firstPass;
    // Atomic because the probes count on worker threads while this thread reads the total.
    std::atomic<int> protectionCalls{0};
    EvidenceInspector::Probes probes;
    const DiskNodePtr first = evidenceItem("/data/first.bin");
    const DiskNodePtr second = evidenceItem("/data/second.bin");
    const DiskNodePtr roll = evidenceItem("/data/12 more items", 100, true);
    std::atomic<int> cloudCalls{0};
    // The file ID, 1 or 2, marks whose evidence was kept. The cloud probe does the same by
    // returning the node's name as the provider.
    probes.fileEvidence = [&](const DiskNode& node) -> std::optional<FileEvidence> {
        if (node.id == first->id) {
            firstPass.wait();
        }
        FileEvidence e;
        e.fileID = node.id == first->id ? 1 : 2;
        e.privateBytes = 4096;
        return e;
    };
    probes.cloudStatus = [&](const DiskNode& node) -> std::optional<CloudFileStatus> {
        ++cloudCalls;
        return CloudFileStatus{CloudFileStatus::State::unknown, node.name};
    };
    probes.protection = [&](const DiskNode& node) {
        ++protectionCalls;
        return node.id == first->id ? P::protected_ : P::reviewable;
    };
    // The probe lambdas hold references to the gate, nodes and counters above. Those are declared
    // before the inspector and so are destroyed after it.
    EvidenceInspector inspector(probes);
    std::vector<std::optional<QUuid>> assessed;
    // The signal may also come with no assessed item, so only those that show a finished
    // assessment are recorded. A stale result would appear here as a second entry.
    QObject::connect(&inspector, &EvidenceInspector::changed, [&] {
        if (inspector.assessedID()) {
            assessed.push_back(inspector.assessedID());
        }
    });

    // follow() has to return while its probe still waits: if the probes ran on this thread, the
    // gate could never be opened. Until the pass ends the verdict is "checking".
    inspector.follow(first);
    EXPECT_EQ(inspector.evidence(*first, nullptr).protection, P::checking);
    inspector.follow(second);  // while the first pass still waits
    firstPass.release();
    ASSERT_TRUE(qvtest::waitUntil([&] { return inspector.assessedID() == second->id && !inspector.isProbing(); }));
    // The second pass being done says nothing about the first. This waits for that one as well,
    // and the event loop then delivers whatever it posted; without both steps a late result could
    // arrive after the checks below.
    inspector.waitForProbes();
    QCoreApplication::processEvents();

    EXPECT_EQ(protectionCalls.load(), 2);  // the superseded pass still finished its probes
    ASSERT_EQ(assessed.size(), 1u);        // ...but nothing of it was shown
    EXPECT_EQ(assessed.front(), second->id);
    EXPECT_EQ(inspector.cloneEvidence()->fileID, 2u);
    EXPECT_EQ(inspector.cloudStatus()->provider, QString("second.bin"));
    EXPECT_EQ(inspector.evidence(*second, nullptr).protection, P::reviewable);
    // The first item was probed and judged protected, but that result was dropped, so asking about
    // it gives "checking" again and no clone evidence.
    EXPECT_EQ(inspector.evidence(*first, nullptr).protection, P::checking);
    EXPECT_FALSE(inspector.cloneEvidenceFor(*first));

    // The same selection again starts no pass; a synthetic node gets no cloud probe.
    inspector.follow(second);
    EXPECT_FALSE(inspector.isProbing());
    inspector.follow(roll);
    EXPECT_FALSE(inspector.cloudStatus());  // cleared as the pass starts
    ASSERT_TRUE(qvtest::waitUntil([&] { return inspector.assessedID() == roll->id; }));
    // One call each for the first and second items; the roll-up added none.
    EXPECT_EQ(cloudCalls.load(), 2);
    // The protection probe answered "reviewable" for the roll-up, but a synthetic node is shown as
    // a summary whatever the probe says.
    EXPECT_EQ(inspector.evidence(*roll, nullptr).protection, P::summary);
    // Selecting nothing clears the assessed item.
    inspector.follow(nullptr);
    EXPECT_FALSE(inspector.assessedID());
}

TEST(StorageEvidenceTest, CloudStatusFollowsTheProviderFoldersAndMetadata)
{
    // The home is passed in, so the folder rules work on the path text alone and none of these
    // files has to exist.
    const QString home = "/home/me";
    using S = CloudFileStatus::State;
    using M = CloudFileStatus::Metadata;
    struct Case {
        const char* name;
        QString path;
        // Null means that no metadata was read. Inside a provider folder that still makes a cloud
        // item with unknown state, while at the storage folder itself it means "not cloud".
        std::optional<M> metadata;
        // The provider comes from the folder where there is one: "GoogleDrive-someone" is cut at
        // the first dash to "GoogleDrive", and "---" leaves nothing, so the general "File
        // Provider" is used. With metadata but no known folder it is "Cloud provider".
        CloudFileStatus expected;
    } cases[] = {
        {"a not-downloaded file in the drive folder", home + "/Library/Mobile Documents/a.txt",
         M{true, QString(CloudFileStatus::kNotDownloaded)}, {S::onlineOnly, QString("iCloud Drive")}},
        // Names compare as the disk stores them: another folder, not the drive's.
        {"the drive folder's name in other letter case", home + "/library/mobile documents/a.txt",
         M{true, QString(CloudFileStatus::kNotDownloaded)}, {S::onlineOnly, QString("Cloud provider")}},
        {"a provider folder with an account", home + "/Library/CloudStorage/GoogleDrive-someone/My Drive/x",
         std::nullopt, {S::unknown, QString("GoogleDrive")}},
        {"a provider folder of dashes", home + "/Library/CloudStorage/---/x", std::nullopt,
         {S::unknown, QString("File Provider")}},
        {"the storage folder itself", home + "/Library/CloudStorage", std::nullopt, {S::notCloud, std::nullopt}},
        {"a current synced item elsewhere", "/data/x", M{true, QString(CloudFileStatus::kCurrent)},
         {S::downloaded, QString("Cloud provider")}},
        {"a synced item without a status", "/data/x", M{true, std::nullopt}, {S::unknown, QString("Cloud provider")}},
        {"an ordinary file here", home + "/Downloads/x", LocalMetadataSource().readMetadata(home + "/Downloads/x"),
         {S::notCloud, std::nullopt}},
    };
    // State and provider are compared together, so a right state with a wrong provider name fails
    // as well.
    for (const Case& c : cases) {
        EXPECT_EQ(CloudFileStatus::evaluate(c.path, c.metadata, home), c.expected) << c.name;
    }
}

// In each case either the row or the text is present: the text gives the reason why there is no
// number to show.
TEST(StorageEvidenceTest, UsedMinusMeasuredOnlyForAScanOfTheWholeVolume)
{
    struct Case {
        const char* name;
        QString root;
        std::optional<VolumeSample> volume;
        std::optional<QString> row;
        std::optional<QString> text;
    };
    // Every scan here measured 50 GB. With 40 of 100 GB free, 60 are used and the row says 60 - 50
    // = 10 GB. With 60 free, 40 are used and the difference is -10 GB, written with the true minus
    // sign U+2212 and not a hyphen.
    std::vector<Case> cases = {
        {"/ with less measured than used", "/", sample(100'000'000'000, 40'000'000'000), QString("10 GB"),
         std::nullopt},
        {"/ with more measured than used", "/", sample(100'000'000'000, 60'000'000'000),
         QString(QChar(0x2212)) + "10 GB", std::nullopt},
        {"/ without a reading", "/", std::nullopt, std::nullopt, QString("A comparable volume reading is unavailable.")},
        {"/ without free space", "/", sample(100'000'000'000, std::nullopt), std::nullopt,
         QString("A comparable volume reading is unavailable.")},
        {"a folder", "/home/me", sample(100'000'000'000, 40'000'000'000), std::nullopt,
         QString("This scan covers one folder, so the rest of the volume is not described here. Scan Full Computer "
                 "for a whole-volume comparison.")},
        {"another volume's root", "/media/usb", sample(100'000'000'000, 40'000'000'000), std::nullopt,
         QString("This scan covers one folder, so the rest of the volume is not described here. Scan Full Computer "
                 "for a whole-volume comparison.")},
    };
    // The same reading as in the first case, but 5 GB of the 60 that look used are the reserve:
    // 100 - 40 - 5 = 55 used, less 50 measured, leaves 5 GB.
    VolumeSample reserve = sample(100'000'000'000, 40'000'000'000);
    reserve.reserved = 5'000'000'000; // ext4's root reserve is free, not used
    cases.push_back({"/ with a root reserve", "/", reserve, QString("5 GB"), std::nullopt});
    for (const Case& c : cases) {
        const StorageExplanation e = StorageExplanation::make(scanOf(c.root, 50'000'000'000), c.volume);
        EXPECT_EQ(e.usedMinusMeasured(), c.row) << c.name;
        EXPECT_EQ(e.comparisonText(), c.text) << c.name;
    }
    EXPECT_EQ(StorageExplanation::make(scanOf("/", 1), std::nullopt).volumeHeader(), "Volume now — unavailable");

    // The skipped count of 3 disagrees with the coverage record on purpose: the note must take its
    // numbers from the record when that has any.
    ScanResult counted = scanOf("/", 1, 3);
    ScanCoverage coverage;
    coverage.unreadableCount = 5;
    coverage.mountedVolumeCount = 2;
    coverage.otherExcludedCount = 1;
    counted.coverage = coverage;
    EXPECT_EQ(StorageExplanation::make(counted, std::nullopt).coverageNote(),
              QString("Not measured: 5 unreadable, 2 other volumes, 1 excluded system or bookkeeping locations."));
    // A record that counts nothing doesn't hide the skipped places: the note falls back to the
    // plain count of 3.
    counted.coverage = ScanCoverage{};
    EXPECT_EQ(StorageExplanation::make(counted, std::nullopt).coverageNote(),
              QString("3 locations could not be read."));
    // With nothing skipped there is no note at all, rather than one that speaks of 0 locations.
    counted.skippedCount = 0;
    EXPECT_FALSE(StorageExplanation::make(counted, std::nullopt).coverageNote());
}

// The older scan's reading is blocked until the newer one has been shown, so it is sure to arrive
// late.
TEST(StorageEvidenceTest, AReadingForAReplacedScanNeverReplacesTheCurrentOne)
{
    EvidenceGate slow;
    const ScanResult older = scanOf("/", 1);
    const ScanResult newer = scanOf("/home", 1);
    // The path passed in is the scan's root, which lets the lambda hold back only the reading for
    // "/". The gate is declared before the loader and so outlives it.
    StorageExplanationLoader loader([&](const QString& path) -> std::optional<VolumeSample> {
        if (path == "/") {
            slow.wait();  // the older scan's reading comes back last
            return sample(100, 10, "Older");
        }
        return sample(100, 50, "Newer");
    });
    loader.load(older);
    // load() returns while the reading still waits, and until it arrives there is no explanation
    // instead of a partial one.
    EXPECT_TRUE(loader.isReading());
    EXPECT_FALSE(loader.explanation());
    loader.load(newer);
    // This succeeds while the older reading is still blocked, so a new scan's reading does not
    // queue behind an old one.
    ASSERT_TRUE(qvtest::waitUntil([&] { return loader.explanation().has_value(); }));
    EXPECT_EQ(loader.explanation()->scanRoot, "/home");
    slow.release();
    // The older reading has to be finished before the result is checked again; otherwise the
    // checks could pass merely because it had not come back yet.
    loader.waitForReadings();
    ASSERT_TRUE(qvtest::waitUntil([&] { return !loader.isReading(); }));
    EXPECT_EQ(loader.explanation()->scanRoot, "/home");
    EXPECT_EQ(loader.explanation()->volume->volumeName, "Newer");

    // The same scan again reads nothing; no scan clears the sheet.
    loader.load(newer);
    // Nothing is being read right after the call, so loading a scan that is already explained
    // starts no new reading.
    EXPECT_FALSE(loader.isReading());
    loader.load(std::nullopt);
    EXPECT_FALSE(loader.explanation());
}
