// Comparing two comparison points: a fixture tree scanned before and after
// changes, the comparable and partial rules, and the ranking and cut of rows.

#include "core/comparison/ScanSnapshot.hpp"
#include "core/comparison/SnapshotComparison.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/platform/VolumeCapacity.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/scan/ScanIndex.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Flattens the rows into tuples that compare with ==, so a test can state a whole expected list,
// order included. The delta is left out of the tuple because it is checked here, row by row,
// against after minus before.
std::vector<std::tuple<QString, qint64, qint64, FolderChangeKind>> rowsOf(const SnapshotComparison& c)
{
    std::vector<std::tuple<QString, qint64, qint64, FolderChangeKind>> rows;
    for (const FolderDelta& d : c.rows) {
        EXPECT_EQ(d.delta, d.after - d.before) << d.path.toStdString();
        rows.emplace_back(d.path, d.before, d.after, d.kind);
    }
    return rows;
}

// Gives the space a file takes on disk, which can differ from its length: with 4096-byte blocks,
// 64,000 bytes take 16 blocks, or 65,536. st_blocks counts units of 512 bytes whatever the file
// system's block size. lstat measures a link itself, not its target; a path that can't be read
// gives -1.
qint64 allocated(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// The defaults describe a point that is complete in every respect: full index, nothing skipped,
// volume known. A test then changes one argument and knows that it alone caused the outcome.
ScanSnapshot point(QHash<QString, qint64> folders, bool complete = true, std::optional<qint64> skipped = 0,
                   std::optional<QString> volume = QString("VOL"), QString root = "/r")
{
    ScanSnapshot p;
    p.id = QUuid::createUuid();
    p.rootPath = root;
    // Must come before the move on the next line, which takes the sizes out of folders. A root
    // that is not among the folders gives a total of 0.
    p.totalAllocated = folders.value(root);
    p.folderSizes = std::move(folders);
    p.completeIndex = complete;
    p.skippedCount = skipped;
    p.volumeID = std::move(volume);
    return p;
}

} // namespace

TEST(SnapshotComparison, AFixtureTreeScannedBeforeAndAfterChanges)
{
    QTemporaryDir temp;
    const QString tree = temp.filePath("tree");
    const QString indexes = temp.filePath("data/Indexes");
    // The assertion returns from this lambda only, so a failed write is reported but the test body
    // goes on.
    const auto write = [&](const QString& relative, int bytes) {
        ASSERT_TRUE(qvtest::writeFile(tree + "/" + relative, QByteArray(bytes, 'x')));
    };
    write("keep/a.bin", 20'000);
    write("grow/b.bin", 8'000);
    write("gone/c.bin", 40'000);
    write("shrink/d.bin", 30'000);
    write("shrink/e.bin", 12'000);
    QDir().mkpath(tree + "/empty");

    // Indexes are written under data, next to the tree and not in it, so that they are not
    // measured as part of what is scanned. The last argument answers with fixed capacity figures
    // instead of asking the real disk.
    DiskScanner::IndexFactory factory = [&](const QString& root) {
        return std::make_unique<ScanIndex>(root, indexes, ScanIndex::BeforeRecord{}, ScanIndex::StorageLimits{},
                                           [](const QString&) { return VolumeCapacity(1LL << 41, 1LL << 40, 1LL << 40); });
    };
    // Each call uses a new scanner and turns the result into a point at once, so before and after
    // share only the tree on disk and the index folder.
    const auto scan = [&] {
        DiskScanner scanner;
        ScanResult result = scanner.scan(tree, ScanConfiguration::defaults(), factory);
        result.finishedAt = QDateTime::currentDateTimeUtc();
        return SnapshotStore::makeSnapshot(result);
    };
    const ScanSnapshot before = scan();

    // The file is written and measured in one step, after the first scan has been taken. The
    // expected growth comes from the file system rather than from the 64,000 bytes asked for, as
    // allocation is rounded to blocks.
    const qint64 grownBy = [&] {
        write("grow/more.bin", 64'000);
        return allocated(tree + "/grow/more.bin");
    }();
    // Read while the file still exists; after the removal below, allocated() would return -1.
    const qint64 shrunkBy = allocated(tree + "/shrink/d.bin");
    ASSERT_TRUE(QDir(tree + "/gone").removeRecursively());
    ASSERT_TRUE(QFile::remove(tree + "/shrink/d.bin"));
    write("fresh/f.bin", 16'000);
    const ScanSnapshot after = scan();

    ASSERT_TRUE(before.volumeID) << "the index records the volume";
    ASSERT_EQ(before.volumeID, after.volumeID);
    const SnapshotComparison c = SnapshotComparison::compare(before, after);
    EXPECT_FALSE(c.isPartial);
    ASSERT_TRUE(c.totalChange);
    EXPECT_EQ(*c.totalChange, after.totalAllocated - before.totalAllocated);
    // The same total built from its parts: the new file in grow, less the whole gone folder and
    // the deleted d.bin, plus the fresh folder. keep and empty add nothing.
    EXPECT_EQ(*c.totalChange, grownBy - before.folderSizes.value(tree + "/gone") - shrunkBy +
                                  after.folderSizes.value(tree + "/fresh"));
    // gone and fresh exist on one side only, so they are not shared. A folder need not have
    // changed to count: keep and empty are shared but yield no row.
    EXPECT_EQ(c.sharedFolderCount, 4) << "keep, grow, shrink and empty; never the root";

    const qint64 growBefore = before.folderSizes.value(tree + "/grow");
    const qint64 shrinkBefore = before.folderSizes.value(tree + "/shrink");
    std::vector<std::tuple<QString, qint64, qint64, FolderChangeKind>> expected{
        {tree + "/grow", growBefore, growBefore + grownBy, FolderChangeKind::changed},
        {tree + "/gone", before.folderSizes.value(tree + "/gone"), 0, FolderChangeKind::removed},
        {tree + "/shrink", shrinkBefore, shrinkBefore - shrunkBy, FolderChangeKind::changed},
        {tree + "/fresh", 0, after.folderSizes.value(tree + "/fresh"), FolderChangeKind::added},
    };
    // The sizes depend on the file system's blocks, so the order can't be written down in advance.
    // The rule is spelled out here instead of calling SnapshotComparison::ranked: larger absolute
    // change first, then the path that sorts first.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        const qint64 da = std::abs(std::get<2>(a) - std::get<1>(a));
        const qint64 db = std::abs(std::get<2>(b) - std::get<1>(b));
        return da != db ? da > db : std::get<0>(a) < std::get<0>(b);
    });
    EXPECT_EQ(rowsOf(c), expected);
    // Only folders that changed are counted, so the two unchanged ones, keep and empty, appear
    // under no kind.
    const std::map<FolderChangeKind, qint64> counts{
        {FolderChangeKind::added, 1}, {FolderChangeKind::removed, 1}, {FolderChangeKind::changed, 2}};
    EXPECT_EQ(c.counts, counts);
}

// A pair is comparable only when both roots are equal, case included, and both volumes are known
// and the same. Otherwise the result is empty rather than an error, and a caller can tell it by
// the missing total.
TEST(SnapshotComparison, PointsOfAnotherFolderOrAnUnknownVolumeAreNotCompared)
{
    const QHash<QString, qint64> folders{{"/r", 10}, {"/r/a", 10}};
    const QHash<QString, qint64> grown{{"/r", 30}, {"/r/a", 20}, {"/r/b", 10}};
    const struct {
        const char* name;
        ScanSnapshot older;
        ScanSnapshot newer;
        bool partial;
    } cases[] = {
        {"another root", point(folders), point(grown, true, 0, "VOL", "/R"), false},
        {"older volume unknown", point(folders, true, 0, std::nullopt), point(grown), false},
        {"newer volume unknown", point(folders), point(grown, true, 0, std::nullopt), false},
        {"another volume", point(folders), point(grown, true, 0, "OTHER"), false},
        {"another volume, partial", point(folders, false), point(grown, true, 0, "OTHER"), true},
    };
    for (const auto& c : cases) {
        const SnapshotComparison result = SnapshotComparison::compare(c.older, c.newer);
        // Being partial is separate from being comparable: it is true only in the last case, where
        // the older point has no complete index, and there it is reported although nothing was
        // compared.
        EXPECT_EQ(result.isPartial, c.partial) << c.name;
        // Both points hold /r/a, yet the count is 0, so folders are not matched at all once the
        // pair is ruled out.
        EXPECT_EQ(result.sharedFolderCount, 0) << c.name;
        EXPECT_FALSE(result.totalChange) << c.name;
        EXPECT_TRUE(result.rows.empty()) << c.name;
        EXPECT_TRUE(result.counts.empty()) << c.name;
    }
}

// When either side may have missed something, a folder found on one side only may simply not have
// been measured on the other. It can't be called added or removed, so /r/gone and /r/new are left
// out here and appear only in the complete comparison at the end.
TEST(SnapshotComparison, APartialSideReportsOnlyFoldersMeasuredInBoth)
{
    const QHash<QString, qint64> older{{"/r", 100}, {"/r/a", 10}, {"/r/gone", 50}, {"/r/zero", 0}, {"/r/same", 7}};
    const QHash<QString, qint64> newer{{"/r", 900}, {"/r/a", 0}, {"/r/new", 40}, {"/r/zero", 5}, {"/r/same", 7}};
    // Each pair has a single shortcoming on one side, which is enough to make the whole comparison
    // partial. A skipped count that is unknown is treated like one above zero.
    const struct {
        const char* name;
        ScanSnapshot older;
        ScanSnapshot newer;
    } partials[] = {
        {"older has no index", point(older, false), point(newer)},
        {"newer has no index", point(older), point(newer, false)},
        {"older skipped some", point(older, true, 3), point(newer)},
        {"newer skipped count unknown", point(older), point(newer, true, std::nullopt)},
    };
    for (const auto& c : partials) {
        const SnapshotComparison result = SnapshotComparison::compare(c.older, c.newer);
        EXPECT_TRUE(result.isPartial) << c.name;
        // The totals differ by 800, but with a side incomplete that figure could come from what
        // was not measured, so none is given.
        EXPECT_FALSE(result.totalChange) << c.name;
        // /r/a, /r/zero and /r/same; the root is not counted.
        EXPECT_EQ(result.sharedFolderCount, 3) << c.name;
        // Presence on both sides decides the kind, not the size: /r/a falling to 0 is changed and
        // not removed, and /r/zero rising from 0 is changed and not added. /r/same has a delta of
        // 0 and gives no row.
        const std::vector<std::tuple<QString, qint64, qint64, FolderChangeKind>> expected{
            {"/r/a", 10, 0, FolderChangeKind::changed}, {"/r/zero", 0, 5, FolderChangeKind::changed}};
        EXPECT_EQ(rowsOf(result), expected) << c.name;
        EXPECT_EQ(result.counts, (std::map<FolderChangeKind, qint64>{{FolderChangeKind::changed, 2}})) << c.name;
    }

    const SnapshotComparison complete = SnapshotComparison::compare(point(older), point(newer));
    EXPECT_EQ(complete.totalChange, std::optional<qint64>(800));
    // In order of absolute change: 50, 40, 10, 5. The kind plays no part in the order.
    const std::vector<std::tuple<QString, qint64, qint64, FolderChangeKind>> expected{
        {"/r/gone", 50, 0, FolderChangeKind::removed},
        {"/r/new", 0, 40, FolderChangeKind::added},
        {"/r/a", 10, 0, FolderChangeKind::changed},
        {"/r/zero", 0, 5, FolderChangeKind::changed},
    };
    EXPECT_EQ(rowsOf(complete), expected) << "a folder measured at 0 on one side only is no row";
}

// The limit applies to each kind separately, so many changed folders can't push out the added and
// removed ones. The counts are those from before the cut.
TEST(SnapshotComparison, RowsAreRankedAndCutToOneHundredPerKind)
{
    QHash<QString, qint64> older{{"/r", 0}};
    QHash<QString, qint64> newer{{"/r", 0}};
    // The number is padded to three digits, as in c007, so that paths sort in the order of their
    // numbers.
    const auto name = [](const char* kind, int i) { return QString("/r/%1%2").arg(kind).arg(i, 3, 10, QChar('0')); };
    for (int i = 0; i < 350; ++i) {
        older[name("c", i)] = 1000;
        // Odd numbers grow and even ones shrink, each by i + 1: c000 by -1, c001 by +2, c349 by
        // +350. The absolute changes are thus 1 to 350 with no ties, and the largest shrink, 349,
        // still leaves 651.
        newer[name("c", i)] = 1000 + (i % 2 ? i + 1 : -(i + 1));
    }
    // Present only in the older point, with sizes 1 to 120, so these count as removed.
    for (int i = 0; i < 120; ++i) {
        older[name("r", i)] = 1 + i;
    }
    // Present only in the newer point, and larger than any other change, so these lead the
    // ranking.
    for (int i = 0; i < 5; ++i) {
        newer[name("a", i)] = 10'000 + i;
    }
    const SnapshotComparison c = SnapshotComparison::compare(point(older), point(newer));
    EXPECT_EQ(c.counts, (std::map<FolderChangeKind, qint64>{
                            {FolderChangeKind::added, 5}, {FolderChangeKind::removed, 120}, {FolderChangeKind::changed, 350}}));
    // All 5 added, plus 100 of the 120 removed and 100 of the 350 changed.
    ASSERT_EQ(c.rows.size(), 205u);
    EXPECT_TRUE(std::is_sorted(c.rows.begin(), c.rows.end(), SnapshotComparison::ranked));
    // a004 has the largest change of all, 10,004.
    EXPECT_EQ(c.rows.front().path, name("a", 4));
    qint64 changed = 0;
    qint64 smallestChange = std::numeric_limits<qint64>::max();
    for (const FolderDelta& d : c.rows) {
        if (d.kind == FolderChangeKind::changed) {
            ++changed;
            smallestChange = std::min(smallestChange, std::abs(d.delta));
        }
    }
    EXPECT_EQ(changed, 100);
    // Grown and shrunk folders share the one limit of 100 and compete by absolute size: 350 down
    // to 251 is exactly 100 values.
    EXPECT_EQ(smallestChange, 251) << "the 100 largest of 350 changes (|delta| 251 … 350)";

    // One grown and one shrunk folder with the same change are ordered by path.
    const SnapshotComparison tie = SnapshotComparison::compare(point({{"/r", 0}, {"/r/b", 10}, {"/r/a", 30}}),
                                                               point({{"/r", 0}, {"/r/b", 20}, {"/r/a", 20}}));
    ASSERT_EQ(tie.rows.size(), 2u);
    EXPECT_EQ(tie.rows[0].path, "/r/a");
    EXPECT_EQ(tie.rows[1].path, "/r/b");
}

// Links, sockets, FIFOs and the other names of a file are the same in every
// scan of a tree: they leave a comparison complete. What may hold data (an
// unreadable folder, another volume, the safety limit) makes it partial. A
// point saved before the count was kept has only its skipped count, and
// keeps it: anything it skipped still makes it partial.
TEST(SnapshotComparison, OnlyWhatMayHoldDataMakesItPartialAndOlderPointsKeepTheirCounts)
{
    // The two counts of a stored point. A missing unmeasured count stands for a point saved before
    // it was kept, and the skipped count then decides; when unmeasured is there, it decides alone.
    struct Side {
        std::optional<qint64> skipped;
        std::optional<qint64> unmeasured;
    };
    const struct {
        const char* why;
        Side older, newer;
        bool partial;
    } cases[] = {
        {"links, sockets and other names on both sides", {5, 0}, {7, 0}, false},
        {"an unreadable folder in the newer scan", {5, 0}, {8, 1}, true},
        {"an older point that skipped a link", {3, std::nullopt}, {7, 0}, true},
        {"an older point that skipped nothing", {0, std::nullopt}, {7, 0}, false},
        {"no counts at all", {std::nullopt, std::nullopt}, {0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Sends the point through JSON first, so the comparison sees what a reopened store would
        // hand it, a missing count included. If reading back fails, the original is used and the
        // remaining checks still run.
        const auto stored = [](const Side& side, const QHash<QString, qint64>& folders) {
            // The index is marked complete, so only the two counts can make the comparison
            // partial.
            ScanSnapshot p = point(folders, true, side.skipped);
            p.createdAt = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
            p.rootName = "r";
            p.unmeasuredCount = side.unmeasured;
            // As the store keeps it and reads it back.
            const std::optional<ScanSnapshot> read = ScanSnapshot::fromJsonBytes(p.toJsonBytes());
            EXPECT_TRUE(read && *read == p);
            return read.value_or(p);
        };
        const ScanSnapshot older = stored(c.older, {{"/r", 300}, {"/r/gone", 100}, {"/r/kept", 200}});
        const ScanSnapshot newer = stored(c.newer, {{"/r", 500}, {"/r/new", 300}, {"/r/kept", 200}});
        // The totals go from 300 to 500, hence 200 when complete. /r/gone and /r/new are each on
        // one side only, so they are counted only when the comparison is not partial; /r/kept
        // never changes.
        const SnapshotComparison comparison = SnapshotComparison::compare(older, newer);
        EXPECT_EQ(comparison.isPartial, c.partial);
        EXPECT_EQ(comparison.totalChange, c.partial ? std::nullopt : std::optional<qint64>(200));
        EXPECT_EQ(comparison.counts.count(FolderChangeKind::added), c.partial ? 0u : 1u);
        EXPECT_EQ(comparison.counts.count(FolderChangeKind::removed), c.partial ? 0u : 1u);
    }

    // A point saved by an earlier version has no such key.
    QJsonObject earlier = point({{"/r", 1}}, true, 4).toJson();
    // With the key gone, reading must still succeed and leave the count unset instead of taking it
    // as 0. A 0 would mean that nothing was missed, whereas the 4 skipped items have to keep the
    // point marked as one that may miss data.
    earlier.remove("unmeasuredCount");
    const std::optional<ScanSnapshot> read = ScanSnapshot::fromJson(earlier);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->unmeasuredCount, std::nullopt);
    EXPECT_TRUE(read->mayMissData());

    // A scan's point counts what it could not read, other volumes and the
    // safety limit; its skipped count keeps everything.
    ScanResult scan;
    scan.root = DiskNode::create({.id = QUuid::createUuid(), .path = "/r", .name = "r", .isDirectory = true});
    // Deliberately unlike the five records below, so that a point which took its skipped count
    // from the coverage would show it.
    scan.skippedCount = 9;
    ScanCoverage coverage;
    coverage.record("/r/link", ScanCoverage::Reason::otherExclusion);
    coverage.record("/r/other-name", ScanCoverage::Reason::otherExclusion);
    coverage.record("/r/usb", ScanCoverage::Reason::mountedVolume);
    coverage.record("/r/locked", ScanCoverage::Reason::unreadable);
    coverage.record("/r/Huge.app (scan safety limit)", ScanCoverage::Reason::safetyLimit);
    // The link, the other name and the safety limit. The unmeasured count below is also 3 but is
    // another sum: the mounted volume, the unreadable folder and the safety limit.
    EXPECT_EQ(coverage.otherExcludedCount, 3) << "the safety limit is among the other exclusions too";
    // The counts must survive storage, since a saved scan can be made into a point later.
    const std::optional<ScanCoverage> kept = ScanCoverage::fromJsonBytes(coverage.toJsonBytes());
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, coverage);
    scan.coverage = coverage;
    EXPECT_EQ(SnapshotStore::makeSnapshot(scan).unmeasuredCount, std::optional<qint64>(3));
    EXPECT_EQ(SnapshotStore::makeSnapshot(scan).skippedCount, std::optional<qint64>(9));
    scan.coverage.reset(); // a saved scan recorded before coverage was kept
    EXPECT_EQ(SnapshotStore::makeSnapshot(scan).unmeasuredCount, std::nullopt);
}
