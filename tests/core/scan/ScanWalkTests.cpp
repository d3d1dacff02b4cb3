/*
 * Checks the parts a folder walk is built from: the capped list of a folder's children, the path
 * and name rules, the classification of a single entry, the skip log, the shared limits and the
 * error texts. The list tests build small leaf nodes, offer them in a chosen order and read back
 * names, sizes and the roll-up node that stands for what was dropped. The classification tests
 * pass hand-made attributes to one context, whose records of folders and hard links carry over
 * from call to call, so the order of calls and the choice of inode numbers decide the results
 * within a test.
 */
#include "core/scan/BoundedChildren.hpp"
#include "core/scan/WalkContext.hpp"
#include "support/TestSupport.hpp"

#include <QLocale>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Builds a leaf below "/r/" whose logical size is half the allocated one, so a list that ranked or
// summed the wrong size would show up in the expected numbers. Each call takes a new id, so leaves
// that share a name are still separate nodes.
DiskNodePtr walkLeaf(const QString& name, qint64 allocated, qint64 files = 1, bool estimated = false)
{
    return DiskNode::create({.id = newNodeId(), .path = "/r/" + name, .name = name, .logicalSize = allocated / 2,
                             .allocatedSize = allocated, .allocationIsEstimated = estimated, .fileCount = files});
}

// Keeps the order of the nodes, so comparing the result checks the sorting as well as the
// selection.
QStringList names(const std::vector<DiskNodePtr>& nodes)
{
    QStringList out;
    for (const auto& n : nodes) {
        out << n->name;
    }
    return out;
}

TEST(BoundedChildrenTest, CompactsPastCapPlusSlackAndKeepsTheLargest)
{
    // Cap 3 and slack 2: the list may grow to 5 before it is cut, and the cut goes back to 3, not
    // to 5. This spares a compaction on each offer once the cap is reached.
    BoundedChildren list(3, RollUpKind::smallerFiles, 2);
    for (int i = 1; i <= 5; ++i) {
        list.offer(walkLeaf("n" + QString::number(i), i * 10));
    }
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(list.dropped().items, 0);
    // The sixth child exceeds 3 + 2, so the three largest (60, 50, 40) stay and 10 + 20 + 30 = 60
    // bytes move to the dropped tally.
    list.offer(walkLeaf("n6", 60));
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.dropped().items, 3);
    EXPECT_EQ(list.dropped().bytes, 60);
    const auto children = list.finish("/r");
    // 60 dropped bytes: after the kept node of 60, before the first smaller one.
    EXPECT_EQ(names(children), QStringList({"n6", "3 smaller files", "n5", "n4"}));
    EXPECT_TRUE(children[1]->isSynthetic);
    // The path wraps the label in angle brackets below the parent folder, while the name goes
    // without them.
    EXPECT_EQ(children[1]->path, QString::fromUtf8("/r/\u30083 smaller files\u3009"));
    EXPECT_EQ(children[1]->fileCount, 3);
}

TEST(BoundedChildrenTest, FinishCases)
{
    {
        BoundedChildren uncapped(BoundedChildren::kNoCap, RollUpKind::moreItems, 0);
        for (int i : {3, 9, 1, 9}) {
            // The current size serves as a running index, giving s3-0, s9-1, s1-2 and s9-3, so the
            // two nodes of size 9 can be told apart in the result.
            uncapped.offer(walkLeaf("s" + QString::number(i) + "-" + QString::number(uncapped.size()), i));
        }
        // Without a cap nothing is dropped and no roll-up appears; of the two equal sizes, s9-1
        // comes first, which fits both arrival order and name order.
        EXPECT_EQ(names(uncapped.finish("/r")), QStringList({"s9-1", "s9-3", "s3-0", "s1-2"}));
    }
    {
        // With a cap of 0 every child goes into the roll-up, which is then the only node returned.
        // A list that was offered nothing returns no node at all, not a roll-up of 0 items.
        BoundedChildren none(0, RollUpKind::moreItems, 0);
        for (int i = 0; i < 7; ++i) {
            none.offer(walkLeaf("n", 1));
        }
        const auto out = none.finish("/r");
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0]->name, "7 more items");
        EXPECT_EQ(BoundedChildren(0, RollUpKind::moreItems, 0).finish("/r").size(), 0u);
    }
    {
        // A roll-up as large as a kept node goes after it; counts and flags of dropped children.
        BoundedChildren list(1, RollUpKind::smallerFolders, 0);
        list.offer(walkLeaf("big", 251));
        list.offer(walkLeaf("folder", 250, 250, true));
        // A dropped child with no files still counts as one: 250 + 1 = 251 files. The bytes are
        // 250 + 1 = 251 too, which ties with "big", and one estimated child is enough to mark the
        // whole sum as estimated.
        list.offer(walkLeaf("empty", 1, 0));
        const auto out = list.finish("/r");
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0]->name, "big");
        EXPECT_EQ(out[1]->fileCount, 251);
        EXPECT_EQ(out[1]->allocatedSize, 251);
        EXPECT_TRUE(out[1]->allocationIsEstimated);
    }
    {
        // Two children of equal size compete for one place: "a", which is both first offered and
        // first by name, is kept. The label has no singular form.
        BoundedChildren list(1, RollUpKind::smallerFiles, 0);
        list.offer(walkLeaf("a", 5));
        list.offer(walkLeaf("b", 5));
        const auto out = list.finish("/r");
        EXPECT_EQ(names(out), QStringList({"a", "1 smaller files"}));
    }
}

TEST(BoundedChildrenTest, RollUpNameGroupsDigitsButItsUrlDoesNot)
{
    // The default locale is shared by the whole process and decides the digit grouping in the
    // name. The path must not depend on it, or the same roll-up would get another path under
    // another locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    BoundedChildren list(0, RollUpKind::smallerFiles, 0);
    for (int i = 0; i < 1234; ++i) {
        list.offer(walkLeaf("f", 1));
    }
    const auto out = list.finish("/r");
    // Set to the C locale before the assertions, because a failing ASSERT_EQ leaves the test at
    // once and would carry US grouping into later tests.
    QLocale::setDefault(QLocale::c());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->name, "1,234 smaller files");
    EXPECT_EQ(out[0]->path, QString::fromUtf8("/r/\u30081234 smaller files\u3009"));
}

TEST(ScanRulesTest, SystemPathsOfAFullDiskScan)
{
    // System folders match by whole path components from the root: "/dev" covers "/dev/shm/x" but
    // not "/developer", and "proc" deeper down, as in "/home/me/proc", is an ordinary folder.
    const struct {
        const char* path;
        bool skipped;
    } cases[] = {
        {"/proc", true}, {"/proc/1/fd", true}, {"/sys", true},  {"/dev", true},        {"/dev/shm/x", true},
        {"/run", true},  {"/media/usb", true}, {"/mnt", true},  {"/home", false},      {"/developer", false},
        {"/runner", false}, {"/mnt2", false},  {"/usr", false}, {"/home/me/proc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanRules::shouldSkipSystemPath(c.path), c.skipped) << c.path;
    }
    EXPECT_TRUE(ScanRules::isSkippedName(".DS_Store"));
    EXPECT_FALSE(ScanRules::isSkippedName(".DS_Store2"));
    // The extension is compared without regard to case, and something must stand before it: ".app"
    // alone is a hidden name, not a package.
    EXPECT_TRUE(ScanRules::isPackageName("Tool.APP"));
    EXPECT_FALSE(ScanRules::isPackageName(".app"));
    EXPECT_FALSE(ScanRules::isPackageName("notes.txt"));
}

// GoogleTest builds a new fixture for each test, so the flags a test flips and the inodes it uses
// up don't reach the next one. Within a test they persist.
class ClassifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context.configuration = ScanConfiguration::defaults();
        // Volume 7 is the only accepted one, and the helpers below put their entries on it, so a
        // test has to change the volume to reach the rules for foreign or unknown volumes.
        context.acceptedVolumeIDs = std::make_shared<std::unordered_set<quint64>>(std::unordered_set<quint64>{7});
        context.directoryGuard = std::make_shared<InodeGuard>(32);
        context.linkNames = std::make_shared<HardLinkNames>(32);
        context.trash = std::make_shared<const TrashLocations>("/h", "/h/.local/share");
        context.nodeBudget = std::make_shared<NodeBudget>(10);
        context.concurrency = std::make_shared<ConcurrencyLimiter>(1);
        context.counter = std::make_shared<ScanCounter>(std::nullopt);
    }
    // A link count above 1 is what makes a file a candidate for the hard-link rules; the default
    // of 1 keeps a test clear of them.
    static EntryAttributes file(quint64 inode, quint32 links = 1)
    {
        EntryAttributes v;
        v.isRegularFile = true;
        v.volume = 7;
        v.inode = inode;
        v.linkCount = links;
        return v;
    }
    static EntryAttributes folder(quint64 inode)
    {
        EntryAttributes v;
        v.isDirectory = true;
        v.volume = 7;
        v.inode = inode;
        return v;
    }
    WalkContext context;
};

// Each entry uses an inode of its own unless a repeat is intended, because a folder seen before is
// skipped and would hide which rule gave the answer.
TEST_F(ClassifyTest, EntriesInOrderOfTheRules)
{
    using K = WalkContext::Kind;
    // Both flags are set on purpose: the link check has to win over the directory check, or the
    // walk would follow links to folders.
    EntryAttributes link;
    link.isSymbolicLink = true;
    link.isDirectory = true;
    EXPECT_EQ(context.classify("/r/l", "l", link), K::skip);
    EXPECT_EQ(context.classify("/r/.DS_Store", ".DS_Store", file(1)), K::skip);

    EntryAttributes hidden = file(2);
    hidden.isHidden = true;
    EXPECT_EQ(context.classify("/r/.h", ".h", hidden), K::file);
    context.configuration.includeHidden = false;
    EXPECT_EQ(context.classify("/r/.h", ".h", hidden), K::skip);
    context.configuration.includeHidden = true;

    EXPECT_EQ(context.classify("/proc", "proc", folder(3)), K::directory) << "only special for a scan of /";
    context.isFullDiskRoot = true;
    // The path is the same as before but the inode is new, so this skip comes from the system path
    // rule and not from the folder having been met already.
    EXPECT_EQ(context.classify("/proc", "proc", folder(4)), K::skip);
    EXPECT_EQ(context.classify("/developer", "developer", folder(5)), K::directory);

    EntryAttributes noVolume = file(6);
    noVolume.volume.reset();
    EXPECT_EQ(context.classify("/r/x", "x", noVolume), K::unreadableVolume);

    // A folder on volume 9 is refused only when it is known to be a mount root. The same inode is
    // then admitted with that flag off, which also shows that the refusal did not record the
    // folder as visited.
    EntryAttributes elsewhere = folder(8);
    elsewhere.volume = 9;
    elsewhere.mountRootKnown = true;
    elsewhere.isMountRoot = true;
    EXPECT_EQ(context.classify("/r/usb", "usb", elsewhere), K::otherVolume);
    elsewhere.isMountRoot = false; // a subvolume of the same file system, not mounted on its own
    EXPECT_EQ(context.classify("/r/sub", "sub", elsewhere), K::directory);

    EntryAttributes package = folder(10);
    package.isPackage = true;
    EXPECT_EQ(context.classify("/r/A.app", "A.app", package), K::package);

    // Neither a regular file, a folder nor a link, as with pipes and devices: on an accepted
    // volume and with an inode, it is still left out.
    EntryAttributes device;
    device.volume = 7;
    device.inode = 11;
    EXPECT_EQ(context.classify("/r/fifo", "fifo", device), K::skip);
    // The four are the first /proc, /developer, /r/sub and /r/A.app; the skipped /proc and the
    // refused /r/usb don't count.
    EXPECT_EQ(context.counter->state().folders, 4) << "admitted folders and packages are counted";
}

TEST_F(ClassifyTest, RepeatedIdentitiesCountOnce)
{
    using K = WalkContext::Kind;
    EXPECT_EQ(context.classify("/r/a", "a", file(20, 2)), K::file);
    // Skipped because "/r/b" sorts after "/r/a", which is already measured. Met the other way
    // round, the second name would be measured too and displace the first.
    EXPECT_EQ(context.classify("/r/b", "b", file(20, 2)), K::skip) << "second hard link";
    EntryAttributes other = file(20, 2);
    other.volume.reset();
    EXPECT_EQ(context.classify("/r/c", "c", file(21)), K::file);
    // Two links but no inode: nothing proves that two such entries are the same file, so both are
    // measured rather than risk losing one.
    EntryAttributes noInode = file(0, 2);
    noInode.inode.reset();
    EXPECT_EQ(context.classify("/r/d", "d", noInode), K::file);
    EXPECT_EQ(context.classify("/r/e", "e", noInode), K::file) << "files without an identifier are never folded";
    // Folders are checked for repeats whatever their link count, which keeps a folder reachable by
    // two paths from being walked and summed twice.
    EXPECT_EQ(context.classify("/r/f1", "f1", folder(30)), K::directory);
    EXPECT_EQ(context.classify("/r/f2", "f2", folder(30)), K::skip) << "a folder reached twice";
}

// Which name of a hard-linked file is measured depends on the names alone:
// outside every Trash first, then path order. A better name met later is
// measured too and displaces the one before it, which the scan takes out.
TEST_F(ClassifyTest, TheNameMeasuredIsTheSameWhateverTheOrderTheNamesComeIn)
{
    const QString trash = "/h/.local/share/Trash/files/";
    const struct {
        const char* why;
        QStringList met; // in the order the walks meet them
        QString measured;
        // Names that were measured and then beaten by a better one. A name that loses on arrival,
        // such as "/h/c" after "/h/a", is skipped and doesn't belong here.
        QStringList displaced;
    } cases[] = {
        {"the real name first", {"/h/Documents/a.csv", trash + "a-link.csv"}, "/h/Documents/a.csv", {}},
        {"the Trash name first", {trash + "a-link.csv", "/h/Documents/a.csv"}, "/h/Documents/a.csv", {trash + "a-link.csv"}},
        {"path order among equals", {"/h/b", "/h/a", "/h/c"}, "/h/a", {"/h/b"}},
        {"two Trash folders: path order", {trash + "x", "/h/.Trash-1000/files/x"}, "/h/.Trash-1000/files/x", {trash + "x"}},
        {"a Trash name between", {"/h/z", trash + "a", "/h/y"}, "/h/y", {"/h/z"}},
    };
    quint64 inode = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new name record and a new inode for each case, so a name from an earlier case can't
        // compete with the current ones.
        context.linkNames = std::make_shared<HardLinkNames>(32);
        ++inode;
        QStringList measuredNow;
        for (const QString& name : c.met) {
            const std::string path = name.toStdString();
            // The link count stays at 3 even where only two names are met, so the choice can't
            // wait for the last link to turn up; a scan may never see it.
            if (context.classify(path, path.substr(path.rfind('/') + 1), file(inode, 3)) == WalkContext::Kind::file) {
                measuredNow << name;
            }
        }
        QStringList displaced;
        for (const HardLinkNames::Name& name : context.linkNames->displaced()) {
            displaced << QString::fromStdString(std::string(name.path));
        }
        EXPECT_EQ(displaced, c.displaced);
        // Each better name adds one to both lists, so the difference stays 1. For b, a, c: b and a
        // are measured, b is displaced, and a is left.
        EXPECT_EQ(measuredNow.size() - displaced.size(), 1) << "one name stays measured";
        EXPECT_EQ(measuredNow.back(), c.measured);
        QStringList others;
        // The file's record has to list each losing name, whether displaced or skipped on arrival.
        // If the callback never ran, the list would stay empty and the comparison below would
        // fail, since each case has at least one loser.
        context.linkNames->forEachFile(
            [&](const HardLinkNames::Name& measured, const std::vector<HardLinkNames::OtherName>& names) {
                EXPECT_EQ(QString::fromStdString(std::string(measured.path)), c.measured);
                for (const HardLinkNames::OtherName& other : names) {
                    others << QString::fromStdString(std::string(other.path));
                }
            });
        // Both sides are sorted because the order in which the other names are reported is not
        // part of what is checked.
        others.sort();
        QStringList expected = c.met;
        expected.removeOne(c.measured);
        expected.sort();
        EXPECT_EQ(others, expected);
    }
}

TEST(SkipLogTest, SamplesAndMergesWithinTheirCaps)
{
    SkipLog log;
    for (int i = 0; i < 250; ++i) {
        log.record("/s" + QString::number(i), ScanCoverage::Reason::otherExclusion);
    }
    // The total goes on counting after the sample is full at 200, so the count stays exact while
    // the stored paths stay bounded.
    EXPECT_EQ(log.total, 250);
    EXPECT_EQ(log.sample.size(), 200);
    SkipLog volumes;
    for (int i = 0; i < 45; ++i) {
        volumes.record("/v" + QString::number(i), ScanCoverage::Reason::mountedVolume);
    }
    SkipLog merged;
    merged.record("/first", ScanCoverage::Reason::unreadable);
    // Merging adds totals, not sample sizes: 1 + 45 + 250 = 296, although the last log holds only
    // 200 paths. The caps hold across merges as well: 40 of the 45 volume paths are kept, and the
    // sample stops at 200 with the earliest entry still in front.
    merged.merge(volumes);
    merged.merge(log);
    EXPECT_EQ(merged.total, 296);
    EXPECT_EQ(merged.coverage.mountedVolumeCount, 45);
    EXPECT_EQ(merged.coverage.mountedVolumePaths.size(), 40);
    EXPECT_EQ(merged.coverage.unreadableCount, 1);
    EXPECT_EQ(merged.coverage.otherExcludedCount, 250);
    EXPECT_EQ(merged.sample.size(), 200);
    EXPECT_EQ(merged.sample.front(), "/first");
}

TEST(SharedScanStateTest, BudgetLimiterAndMemoryCeiling)
{
    NodeBudget budget(5);
    EXPECT_EQ(budget.take(3), 3);
    // A request larger than the rest gets what is left, here 2 of 3, so callers have to use the
    // returned amount and not the one they asked for.
    EXPECT_EQ(budget.take(3), 2);
    EXPECT_EQ(budget.take(1), 0);
    EXPECT_TRUE(budget.isSpent());

    ConcurrencyLimiter limiter(1);
    EXPECT_TRUE(limiter.tryAcquire());
    EXPECT_FALSE(limiter.tryAcquire());
    limiter.release();
    // One release more than was acquired leaves the count at 0; a negative count would let later
    // callers exceed the width.
    limiter.release();
    EXPECT_EQ(limiter.inUse(), 0);

    quint64 footprint = 100;
    // The memory reading is passed in as a function, so the ceiling can be tested with fixed
    // numbers instead of the real use of the process.
    ScanCounter counter(100, [&] { return std::optional<quint64>(footprint); });
    counter.measureMemory();
    EXPECT_FALSE(counter.memoryExceeded()) << "equal is not exceeded";
    ScanCounter over(100, [&] { return std::optional<quint64>(101); });
    over.measureMemory();
    EXPECT_TRUE(over.memoryExceeded());
    // Exclusions are still recorded after the ceiling has been exceeded, so the coverage of a
    // stopped scan stays complete up to that point.
    over.addExcluded("/x", ScanCoverage::Reason::mountedVolume);
    EXPECT_EQ(over.state().coverage.mountedVolumePaths, QStringList{"/x"});
    EXPECT_TRUE(ScanCounter::residentBytes().has_value());
}

TEST(ScanErrorTest, Texts)
{
    EXPECT_EQ(ScanError::notADirectory("/tmp/a.txt").errorDescription(),
              "/tmp/a.txt is a file, not a folder. Choose a folder or a volume.");
    // What the application says, naming its own command, and what an agent
    // (which has none) is told; a path on one line whatever its name holds.
    const struct {
        // The same error yields two texts, so a change of wording has to be made for both readers.
        // In the last row the line break in the folder name appears as a visible return symbol in
        // both.
        ScanError error;
        QString app;
        QString agent;
    } roots[] = {
        {ScanError::rootUnreadable("/x"),
         QString::fromUtf8("Quorvane could not read /x. Check the folder\u2019s permissions, or pick another folder "
                           "with Scan a Folder\u2026"),
         QString::fromUtf8("Quorvane could not read /x. Check the folder\u2019s permissions, or pass another "
                           "folder.")},
        {ScanError::rootMissing("/home/u/Alte Projekte"),
         QString::fromUtf8("Quorvane could not read /home/u/Alte Projekte. The folder no longer exists; it may have "
                           "been moved, renamed or removed. To scan it where it is now, choose it with Scan a "
                           "Folder\u2026"),
         "Quorvane could not read /home/u/Alte Projekte. It no longer exists; it may have been moved, renamed or "
         "removed. Pass the path of a folder that exists."},
        {ScanError::rootMissing("/home/u/zwei\nZeilen"),
         QString::fromUtf8("Quorvane could not read /home/u/zwei\u23CEZeilen. The folder no longer exists; it may "
                           "have been moved, renamed or removed. To scan it where it is now, choose it with Scan a "
                           "Folder\u2026"),
         QString::fromUtf8("Quorvane could not read /home/u/zwei\u23CEZeilen. It no longer exists; it may have "
                           "been moved, renamed or removed. Pass the path of a folder that exists.")},
    };
    for (const auto& root : roots) {
        EXPECT_EQ(root.error.errorDescription(), root.app);
        EXPECT_EQ(root.error.agentDescription(), root.agent);
        // Looks at the expected text in the table, which the check before it ties to the real
        // output, so an application command copied into an agent row is caught even if the code
        // has the same mistake.
        EXPECT_FALSE(root.agent.contains(QString::fromUtf8("Folder\u2026"))) << "an agent has no such command";
    }
    EXPECT_EQ(ScanError::memoryLimit().errorDescription(),
              "The scan stopped to keep memory use within its safety limit. Try scanning a smaller folder. No files "
              "were changed.");
    const auto& d = ScanConfiguration::defaults();
    // Bounds instead of exact values leave room to tune the defaults: at least one worker so that
    // a scan can advance, at most four, and a memory ceiling of no more than two billion bytes.
    EXPECT_GE(d.workerWidth, 1);
    EXPECT_LE(d.workerWidth, 4);
    EXPECT_LE(d.memoryCeilingBytes, 2'000'000'000u);
}

} // namespace
