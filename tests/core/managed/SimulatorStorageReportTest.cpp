/*
 * Checks how a disk-image listing in property-list form is turned into a report of the storage
 * that simulator images take. The helpers build such listings and a table of file sizes, so
 * parsing runs without the real tool; a shell script plays the tool where its launch matters. An
 * image stored inside another mounted image must be charged to the outermost file and counted
 * once. Whatever cannot be resolved or measured has to mark the report instead of vanishing from
 * it.
 */
#include "core/managed/SimulatorStorageReport.hpp"
#include "support/TestSupport.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
namespace SS = SimulatorStorage;

namespace {

// One image entry with a system entity per mount point, plus a last entity that has none, so the
// parser must cope with entities lacking that key. Paths go into the XML unescaped and must not
// contain & or <.
QString image(const QString& path, const QStringList& mounts)
{
    QString entities;
    for (const QString& m : mounts) {
        entities += "<dict><key>content-hint</key><string>Apple_APFS</string><key>mount-point</key><string>" + m +
                    "</string></dict>";
    }
    entities += "<dict><key>content-hint</key><string>GUID_partition_scheme</string></dict>";
    return "<dict><key>image-path</key><string>" + path + "</string><key>system-entities</key><array>" + entities +
           "</array></dict>";
}

QByteArray info(const QStringList& images)
{
    // The framework key puts a plain string beside the images array, which the parser has to pass
    // over. No images give an empty array.
    return (R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>framework</key><string>671</string><key>images</key><array>)" +
            images.join("\n") + "</array></dict></plist>\n")
        .toUtf8();
}

// Sizes by path; two paths may share an identity.
SS::AllocationLookup sizes(const QMap<QString, std::pair<QString, qint64>>& table)
{
    // The table is captured by value because the lookup outlives the argument it was built from. A
    // path that is not in the table answers nullopt, like a file that cannot be measured.
    return [table](const QString& path) -> std::optional<SS::Allocation> {
        if (!table.contains(path)) {
            return std::nullopt;
        }
        return SS::Allocation{table.value(path).first, table.value(path).second};
    };
}

const QString runtimeAsset = "/System/Library/AssetsV2/com_apple_MobileAsset_iOSSimulatorRuntime/";

} // namespace

TEST(SimulatorStorageTest, NestedImagesResolveToTheOuterBackingFileCountedOnce)
{
    const QString outer = "/Library/Developer/CoreSimulator/Images/outer.dmg";
    const QByteArray output = info({
        image(runtimeAsset + "abc/iOS_18.asset/x.dmg", {"/Library/Developer/CoreSimulator/Volumes/iOS_18"}),
        image(outer, {"/Volumes/OuterMount"}),
        image("/Volumes/OuterMount/inner/runtime.dmg", {"/Library/Developer/CoreSimulator/Volumes/watchOS_11"}),
        image("/Volumes/OuterMount/inner/other.dmg", {"/Library/Developer/CoreSimulator/Volumes/tvOS_18/./"}),
        image("/Users/a/plain.dmg", {"/Volumes/Plain"}),
    });
    // Sizes are given for the two outermost files alone. The nested images have none, so charging
    // them to their own paths would leave entries unmeasured.
    const SS::Report report = SS::parse(output, sizes({{runtimeAsset + "abc/iOS_18.asset/x.dmg", {"1:2", 8 * 512}},
                                                       {outer, {"1:9", 1000}}}));
    ASSERT_EQ(report.entries.size(), 2);
    // The two inner images lie below /Volumes/OuterMount, where outer.dmg is mounted, so all three
    // fold into one entry. Its mount points are sorted and cleaned, with the trailing "/./" gone.
    // plain.dmg has no tie to the simulator folders and is left out.
    EXPECT_EQ(report.entries[0].backingPath, outer);
    EXPECT_EQ(report.entries[0].mountPaths, (QStringList{"/Library/Developer/CoreSimulator/Volumes/tvOS_18",
                                                        "/Library/Developer/CoreSimulator/Volumes/watchOS_11",
                                                        "/Volumes/OuterMount"}));
    EXPECT_EQ(report.entries[0].allocatedBytes, 1000);
    EXPECT_EQ(report.entries[1].allocatedBytes, 4096);
    // 8 * 512 = 4,096 for the runtime asset plus 1,000 for the outer file, which is added once and
    // not three times.
    EXPECT_EQ(report.measuredAllocatedBytes(), 5096);
    EXPECT_FALSE(report.issue.has_value());
}

TEST(SimulatorStorageTest, UnresolvedChainsAndMissingPathsMarkTheReportIncomplete)
{
    const struct {
        QStringList images;
        qsizetype entries;
        int unreadable;
        bool incomplete;
    } cases[] = {
        {{}, 0, 0, false},
        {{image("/a.dmg", {"/Library/Developer/CoreSimulator/Volumes/A"}), "<dict><key>image-path</key><string>rel.dmg</string></dict>"}, 1, 1, true},
        // an image whose own mount point contains it: a cycle
        {{image("/Library/Developer/CoreSimulator/Volumes/C/c.dmg", {"/Library/Developer/CoreSimulator/Volumes/C"})}, 1, 1, true},
        // two images at the same deepest mount point: ambiguous
        {{image("/Volumes/A/x.dmg", {"/Library/Developer/CoreSimulator/Volumes/X"}), image("/one.dmg", {"/Volumes/A"}),
          image("/two.dmg", {"/Volumes/A"})}, 1, 1, true},
        // a chain that ends in the Cryptex images folder
        {{image("/Library/Developer/CoreSimulator/Cryptex/Images/r.dmg", {"/Library/Developer/CoreSimulator/Volumes/R"})}, 1, 1, true},
        // CoreSimulatorX is not the simulator folder
        {{image("/Library/Developer/CoreSimulatorX/x.dmg", {"/Volumes/X"})}, 0, 0, false},
        {{image(runtimeAsset.chopped(1) + "Other/x.dmg", {"/Volumes/X"})}, 0, 0, false},
    };
    for (const auto& c : cases) {
        // The empty table leaves each entry without a size, so every entry found here is also an
        // unreadable one. The cases without entries stay complete, which shows that unrelated
        // images do not spoil a report.
        const SS::Report report = SS::parse(info(c.images), sizes({}));
        EXPECT_EQ(report.entries.size(), c.entries) << c.images.join(" ").toStdString();
        EXPECT_EQ(report.unreadableImageCount(), c.unreadable);
        // An empty optional compares unequal to a string, so false here covers a report with no
        // issue.
        EXPECT_EQ(report.issue == SS::incompleteIssue, c.incomplete) << c.images.join(" ").toStdString();
    }
}

TEST(SimulatorStorageTest, TheToolsOutputThroughAFakeToolAndItsLimits)
{
    QTemporaryDir dir;
    QStringList many;
    // 513 images lie one above the accepted number, and the first 512 of them lie exactly on it.
    // None is a simulator image, so the issue is what tells the two apart.
    for (int i = 0; i < 513; ++i) {
        many << image("/img" + QString::number(i) + ".dmg", {});
    }
    qvtest::writeFile(dir.filePath("512.plist"), info(many.mid(0, 512)));
    qvtest::writeFile(dir.filePath("513.plist"), info(many));
    qvtest::writeFile(dir.filePath("bad.plist"), "<plist><dict><key>images</key><dict/></dict></plist>");
    const struct {
        QString fixture;
        std::optional<QString> issue;
    } cases[] = {{"512.plist", std::nullopt}, {"513.plist", SS::unavailableIssue}, {"bad.plist", SS::unavailableIssue}};
    for (const auto& c : cases) {
        // The script is rewritten at the same path for each fixture. It exits with 2 unless it is
        // called with "info -plist", so the case without an issue also proves the arguments.
        const QString tool = qvtest::writeScript(dir.filePath("hdiutil"),
                                                 "[ \"$1 $2\" = 'info -plist' ] || exit 2\ncat " + dir.filePath(c.fixture));
        const SS::Report report = SS::discover(tool);
        EXPECT_EQ(report.issue, c.issue) << c.fixture.toStdString();
        EXPECT_TRUE(report.entries.isEmpty());
    }
    // A tool that is absent has its own message, distinct from a tool whose output cannot be used.
    EXPECT_EQ(SS::discover("/nonexistent/hdiutil"), (SS::Report{{}, SS::noToolIssue})) << "as on every Linux system";
    EXPECT_EQ(SS::noToolIssue, "Simulator disk images cannot be listed here: the disk-image tool (hdiutil) that "
                               "Xcode's runtimes need is not available on this system.");
    EXPECT_EQ(SS::unavailableIssue, "Simulator disk-image information is unavailable. Try refreshing.");
}

TEST(SimulatorStorageTest, RealAllocationAndScanContainment)
{
    QTemporaryDir dir;
    qvtest::writeFile(dir.filePath("f"), QByteArray(10000, 'x'));
    const auto found = SS::allocation(dir.filePath("f"));
    ASSERT_TRUE(found.has_value());
    // Allocation is counted in whole 512-byte blocks and may differ from the length of 10,000, so
    // only the divisibility is checked.
    EXPECT_EQ(found->allocatedBytes % 512, 0);
    QFile::link(dir.filePath("f"), dir.filePath("link"));
    // A link is refused although its target can be measured; a directory is refused as well.
    EXPECT_FALSE(SS::allocation(dir.filePath("link")).has_value());
    EXPECT_FALSE(SS::allocation(dir.path()).has_value());

    EXPECT_TRUE(SS::isWithinScan("/Users/a/Dev/x.dmg", "/Users/a/Dev"));
    EXPECT_TRUE(SS::isWithinScan("/Users/a/Dev/x.dmg", "/Users/a/./Dev/"));
    // Containment is by whole path components: "/Users/a/Developer" begins with the text
    // "/Users/a/Dev" but is another folder. The root is a case of its own, because it already ends
    // in a slash.
    EXPECT_FALSE(SS::isWithinScan("/Users/a/Developer/x.dmg", "/Users/a/Dev"));
    EXPECT_TRUE(SS::isWithinScan("/anything", "/"));

    SS::Report huge{{{"/a", {}, std::numeric_limits<qint64>::max() - 1}, {"/b", {}, 5}, {"/c", {}, std::nullopt}}, {}};
    // Adding 5 to the maximum less 1 would overflow, so the sum stops at the maximum. The entry
    // without a size adds nothing and is counted as unreadable instead.
    EXPECT_EQ(huge.measuredAllocatedBytes(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(huge.unreadableImageCount(), 1);
}
