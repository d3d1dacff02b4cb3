// The state behind the Saved Comparisons screen and the home growth card:
// preparing and comparing in the background, dropping superseded results, the
// card's content rows, and the dashboard's texts.

#include "core/comparison/ComparisonText.hpp"
#include "core/comparison/GrowthSummary.hpp"
#include "core/comparison/HomeGrowth.hpp"
#include "core/comparison/SavedComparisons.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/DiskNode.hpp"

#include "support/SavedPoints.hpp"
#include "support/TestSupport.hpp"

#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <semaphore>

using namespace qv;
using namespace qvtest;

namespace {

// A fixed instant, so the tests place points before or after a scan by offsets in seconds, not by
// the clock.
const QDateTime kT0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// The name is the last path component, so "/p" is named "p", and one size serves as both logical
// and allocated size.
DiskNodePtr growthFolder(const QString& path, qint64 size, std::vector<DiskNodePtr> children = {})
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .isDirectory = true, .logicalSize = size, .allocatedSize = size, .fileCount = 1,
                             .children = std::move(children)});
}

// Pass nullopt for a scan that has no index. The default path is only a label in these tests,
// since the readers and point makers set on the objects answer from test data.
ScanResult scanOf(const QString& root, const QDateTime& finished, std::optional<QString> index = QString("/idx"))
{
    ScanResult scan;
    scan.id = QUuid::createUuid();
    scan.root = growthFolder(root, 100);
    scan.finishedAt = finished;
    scan.indexPath = std::move(index);
    return scan;
}

} // namespace

TEST(HomeGrowth, AVolumeReadingOfASupersededScanIsDropped)
{
    SavedPoints s({});
    HomeGrowth card(*s.store);
    std::binary_semaphore releaseFirst(0);
    // The reader has to run on another thread than the one calling scanChanged: the release comes
    // later on the calling thread, so acquiring there would block forever.
    card.setVolumeReader([&](const QString& index) -> std::optional<QString> {
        if (index == "/first") {
            releaseFirst.acquire();
            return QString("FIRST");
        }
        return QString("SECOND");
    });
    card.scanChanged(scanOf("/p", kT0, QString("/first")));
    EXPECT_EQ(card.content(), HomeGrowth::Content::checking);
    card.scanChanged(scanOf("/p", kT0, QString("/second")));
    // The first reading is still held at this point, so only the second can set this. The two
    // readings must therefore be able to overlap.
    ASSERT_TRUE(waitUntil([&] { return card.volumeChecked(); }));
    releaseFirst.release();
    // Let the first reading finish and reach the GUI thread.
    waitUntil([] { return false; }, 300);
    // The late "FIRST" would replace "SECOND" here if a finished reading were applied without
    // checking that its scan is still the current one.
    EXPECT_EQ(card.currentVolumeID(), std::optional<QString>("SECOND"));
}

TEST(HomeGrowth, ContentFollowsTheScanAndTheSavedPoints)
{
    // Two points of the same folder, one 60 seconds before the scan finishes and one 10 seconds
    // after, so that only the dates decide which one may serve as baseline.
    const ScanSnapshot base = pointOf("/p", kT0.addSecs(-60), {{"/p", 100}});
    SavedPoints s({base, pointOf("/p", kT0.addSecs(10), {{"/p", 1}})});
    HomeGrowth card(*s.store);
    card.setVolumeReader([](const QString& index) -> std::optional<QString> {
        if (index == "/broken") {
            // A throwing reader must still end the check, otherwise the wait for volumeChecked
            // below would run out.
            throw std::runtime_error("unreadable");
        }
        return QString("V");
    });
    EXPECT_EQ(card.content(), HomeGrowth::Content::noScan);

    card.scanChanged(scanOf("/p", kT0, std::nullopt));
    EXPECT_EQ(card.content(), HomeGrowth::Content::noIndex);
    ScanResult summary = scanOf("/p", kT0);
    // The index path is set here, yet a summary-only scan is treated like one without an index.
    summary.summaryOnly = true;
    card.scanChanged(summary);
    EXPECT_EQ(card.content(), HomeGrowth::Content::noIndex);

    card.scanChanged(scanOf("/p", kT0, QString("/broken")));
    ASSERT_TRUE(waitUntil([&] { return card.volumeChecked(); }));
    EXPECT_EQ(card.content(), HomeGrowth::Content::noBaseline) << "an unreadable identity matches nothing";

    // Same folder and date as the broken scan before it. Only the volume identity is now readable,
    // and that alone turns noBaseline into baseline.
    card.scanChanged(scanOf("/p", kT0));
    ASSERT_TRUE(waitUntil([&] { return card.volumeChecked(); }));
    ASSERT_EQ(card.content(), HomeGrowth::Content::baseline);
    EXPECT_EQ(card.baseline()->id, base.id) << "the point saved after the scan finished is not its baseline";
}

TEST(HomeGrowth, ComparingListsTheTopFiveNonOverlappingIncreases)
{
    QHash<QString, qint64> before{{"/p", 1000}};
    QHash<QString, qint64> after{{"/p", 1000}};
    // Every path starts at 10 and grows by its number. "/p/a/in" has the second largest growth but
    // lies inside "/p/a", so it must not take a place in the list. That moves "/p/e" up to fifth,
    // and "/p/f" with 300 falls outside the limit.
    const std::vector<std::pair<QString, qint64>> grown{
        {"/p/a", 900}, {"/p/a/in", 800}, {"/p/b", 700}, {"/p/c", 600}, {"/p/d", 500}, {"/p/e", 400}, {"/p/f", 300}};
    for (const auto& [path, delta] : grown) {
        before[path] = 10;
    }
    // A loss of 4990 is larger than any growth listed above, so it would come first if rows were
    // ranked by the size of the change without regard to direction.
    before["/p/shrank"] = 5000;
    after["/p/shrank"] = 10;
    const ScanSnapshot base = pointOf("/p", kT0.addSecs(-60), before);
    SavedPoints s({base});
    HomeGrowth card(*s.store);
    card.setVolumeReader([](const QString&) { return std::optional<QString>("V"); });

    for (const auto& [path, delta] : grown) {
        after[path] = 10 + delta;
    }
    // The maker captures the map by reference, so the map has to be filled before a comparison can
    // call it. The point takes the scan's finish time, which makes it newer than the baseline.
    card.setPointMaker([&](const ScanResult& scan) { return pointOf("/p", scan.finishedAt, after); });
    card.scanChanged(scanOf("/p", kT0));
    ASSERT_TRUE(waitUntil([&] { return card.volumeChecked(); }));
    ASSERT_EQ(card.content(), HomeGrowth::Content::baseline);
    card.compare(*card.baseline());
    // The flag has to be set before compare returns, while the result arrives later. The wait
    // below relies on that, as it would otherwise pass before any work had begun.
    EXPECT_TRUE(card.isComparing());
    ASSERT_TRUE(waitUntil([&] { return !card.isComparing(); }));
    ASSERT_TRUE(card.shownReport());
    // The root stays at 1000 while its subfolders change, so the total is zero, and the header
    // still puts a plus sign in front of it.
    EXPECT_EQ(ComparisonText::growthHeader(*card.shownReport()), "Measured total change: +Zero KB");
    std::vector<QString> top;
    for (const FolderDelta& row : GrowthSummary::topNonOverlapping(card.shownReport()->rows, 5, true)) {
        top.push_back(row.path);
    }
    EXPECT_EQ(top, (std::vector<QString>{"/p/a", "/p/b", "/p/c", "/p/d", "/p/e"}));

    // A new scan drops the result and the message.
    card.scanChanged(scanOf("/p", kT0.addSecs(5)));
    // Checked without waiting: the old report must be gone by the time scanChanged returns.
    EXPECT_FALSE(card.report());
}

TEST(SavedComparisons, ComparesAPointWithTheCurrentScanAndHidesIt)
{
    const ScanSnapshot base = pointOf("/p", kT0.addSecs(-60), {{"/p", 100}, {"/p/a", 10}, {"/p/gone", 90}});
    const ScanSnapshot elsewhere = pointOf("/q", kT0.addSecs(-60), {{"/q", 1}});
    ScanSnapshot unknownVolume = pointOf("/p", kT0.addSecs(-30), {{"/p", 1}});
    // This point has the right folder and is older than the scan, so the missing volume identity
    // is the only reason left to refuse it.
    unknownVolume.volumeID.reset();
    SavedPoints s({base, elsewhere, unknownVolume});
    std::optional<ScanSnapshot> compared;
    // The compared point is kept by the caller and not by the screen, which reads it through the
    // first function and sets or clears it through the second.
    SavedComparisons screen(*s.store, {[&] { return compared; }, [&](std::optional<ScanSnapshot> p) { compared = p; }});
    const ScanSnapshot current = pointOf("/p", kT0, {{"/p", 300}, {"/p/a", 210}});
    screen.setPointMaker([&](const ScanResult&) { return current; });

    screen.shown(scanOf("/p", kT0));
    // The current scan's point is made in the background, and the checks below are made only once
    // it is ready.
    ASSERT_TRUE(waitUntil([&] { return !screen.preparingCurrent(); }));
    EXPECT_TRUE(screen.canCompare(base));
    EXPECT_FALSE(screen.canCompare(elsewhere));
    EXPECT_TRUE(screen.differentFolder(elsewhere));
    EXPECT_FALSE(screen.canCompare(unknownVolume));

    // One call serves both directions: it starts a comparison with this point, or hides the one
    // already shown for it, as the second call below does.
    screen.compareOrHide(base);
    // A load that ends before its continuation is attached is applied at
    // once (a busy machine can stall this thread that long): no loading state.
    if (!screen.comparison()) {
        EXPECT_EQ(screen.compareTitle(base), "Loading comparison…");
        EXPECT_FALSE(screen.canCompare(base)) << "no second comparison while one loads";
    }
    ASSERT_TRUE(waitUntil([&] { return screen.comparison().has_value(); }));
    EXPECT_EQ(screen.compareTitle(base), "Hide comparison");
    EXPECT_TRUE(screen.showsDashboard(base));
    ASSERT_TRUE(compared);
    // The three entries are "/p", "/p/a" and "/p/gone" from the base point.
    EXPECT_EQ(compared->folderSizes.size(), 3) << "the full point, not the summary";
    const SnapshotComparison& c = *screen.comparison();
    // The root grows from 100 to 300 bytes. A change of 200 bytes is shown as 1 KB and not rounded
    // down to zero.
    EXPECT_EQ(ComparisonText::totalLine(c), "+1 KB measured size on disk");
    // Only "/p/gone" is in the base point but not in the current one.
    EXPECT_EQ(ComparisonText::visibleRows(c, FolderChangeKind::removed).size(), 1u);

    // Hiding clears the caller's point through the setter at once, so no wait is needed here.
    screen.compareOrHide(base);
    EXPECT_FALSE(compared);
    EXPECT_FALSE(screen.showsDashboard(base));
    EXPECT_EQ(screen.compareTitle(base), "Compare with current scan");
}

TEST(SavedComparisons, AFailedPreparationShowsItsTextAndANewScanStartsOver)
{
    SavedPoints s({});
    std::optional<ScanSnapshot> compared;
    SavedComparisons screen(*s.store, {[&] { return compared; }, [&](std::optional<ScanSnapshot> p) { compared = p; }});
    screen.setPointMaker([](const ScanResult& scan) -> ScanSnapshot {
        if (scan.root->path == "/broken") {
            throw std::runtime_error("Scan index is incomplete");
        }
        return pointOf(scan.root->path, scan.finishedAt, {});
    });
    screen.shown(scanOf("/broken", kT0));
    // A maker that throws must still end the preparation, or this wait would fail.
    ASSERT_TRUE(waitUntil([&] { return !screen.preparingCurrent(); }));
    EXPECT_EQ(screen.preparationError(), std::optional<QString>(SavedComparisons::kPreparationError));
    // A new scan alone restarts the preparation, without another call of shown, and the earlier
    // error must not outlast it.
    screen.scanChanged(scanOf("/fine", kT0));
    ASSERT_TRUE(waitUntil([&] { return !screen.preparingCurrent(); }));
    EXPECT_FALSE(screen.preparationError());
    EXPECT_TRUE(screen.currentSnapshot());
}

TEST(ComparisonText, DashboardTextsFollowTheComparison)
{
    // Grouped counts follow the user's locale; read them in English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Runs however the test body is left, so the English default cannot reach later tests. It sets
    // the C locale and does not bring back an earlier default.
    const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    SnapshotComparison partial;
    partial.isPartial = true;
    partial.sharedFolderCount = 1234;
    // Only the first 43 characters are compared, enough to cover the partial label and the grouped
    // count.
    EXPECT_EQ(ComparisonText::totalLine(partial).left(43), "Partial coverage · 1,234 folders measured i");
    EXPECT_EQ(ComparisonText::emptyMessage(partial, FolderChangeKind::added),
              "No measured folder size changes in this category.");
    EXPECT_EQ(ComparisonText::overflowNote(partial, FolderChangeKind::added), "");
    // With no shared folder at all, the message changes from "no changes" to advice about running
    // another scan.
    partial.sharedFolderCount = 0;
    EXPECT_EQ(ComparisonText::emptyMessage(partial, std::nullopt),
              "No shared folders to compare. Run a more complete scan of the same folder.");

    SnapshotComparison c;
    c.totalChange = 0;
    EXPECT_EQ(ComparisonText::totalLine(c), "Zero KB measured size on disk");
    c.totalChange = -1'500'000;
    // The sign is U+2212, not a hyphen. The escape takes exactly four hex digits, so the "1" after
    // it belongs to the number. Units are decimal: 1,500,000 bytes make 1.5 MB.
    EXPECT_EQ(ComparisonText::totalLine(c), QString::fromUtf8("\u22121.5 MB measured size on disk"));
    EXPECT_EQ(ComparisonText::growthHeader(c), QString::fromUtf8("Measured total change: \u22121.5 MB"));
    c.totalChange = 0;
    EXPECT_EQ(ComparisonText::growthHeader(c), "Measured total change: +Zero KB");

    // 120 rows exceed the limit of 100 that visibleRows applies.
    for (int i = 0; i < 120; ++i) {
        c.rows.push_back({QString("/r/%1").arg(i), 5000, 0, -5000, FolderChangeKind::removed});
    }
    // The count deliberately differs from the 120 rows: labels and the overflow note must take
    // their totals from the counts, and a kind with no entry counts as 0. The label prints 12345
    // ungrouped, the note 12,345.
    c.counts = {{FolderChangeKind::removed, 12'345}};
    EXPECT_EQ(ComparisonText::visibleRows(c, std::nullopt).size(), 100u);
    EXPECT_EQ(ComparisonText::filterLabel(FolderChangeKind::removed, c), "Removed (12345)");
    EXPECT_EQ(ComparisonText::filterLabel(FolderChangeKind::added, c), "Added (0)");
    EXPECT_EQ(ComparisonText::overflowNote(c, FolderChangeKind::removed),
              "Showing the 100 largest of 12,345 folder changes. Select a category to narrow the list.");
    EXPECT_EQ(ComparisonText::rowDetails(c.rows.front()), "Removed · 5 KB → Zero KB");
    EXPECT_EQ(ComparisonText::signedBytes(-5000), QString::fromUtf8("\u22125 KB"));
    // Equal times already count as not newer; one second later the note is empty.
    EXPECT_EQ(ComparisonText::notNewerNote(kT0, kT0).left(40), "The current scan is not newer than this ");
    EXPECT_EQ(ComparisonText::notNewerNote(kT0, kT0.addSecs(1)), "");
}
