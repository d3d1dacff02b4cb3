// The home card's rules: which saved point is the baseline, and the top
// non-overlapping increases.

#include "core/comparison/GrowthSummary.hpp"
#include "core/scan/DiskNode.hpp"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// The one finish time shared by all scans here; saved() counts back from it, so whether a point is
// earlier or later than the scan depends only on its offset, not on the clock.
const QDateTime kFinished = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

ScanResult scanOf(const QString& root)
{
    ScanResult scan;
    scan.id = QUuid::createUuid();
    scan.root = DiskNode::create({.id = QUuid::createUuid(), .path = root, .name = root.section('/', -1),
                                  .isDirectory = true});
    scan.finishedAt = kFinished;
    return scan;
}

// A positive secondsBefore puts the point before the finish and a negative one after it: -5 gives
// a point five seconds later than the scan. The default volume matches the "V1" most cases give
// the scan.
ScanSnapshot saved(const QString& name, const QString& root, qint64 secondsBefore,
                   std::optional<QString> volume = QString("V1"))
{
    ScanSnapshot p;
    p.id = QUuid::createUuid();
    p.rootName = name;
    p.rootPath = root;
    p.createdAt = kFinished.addSecs(-secondsBefore);
    p.volumeID = std::move(volume);
    return p;
}

// Before is 0, so after and delta are the same number and the row stays consistent; a shrink of
// 5000 therefore carries an after of -5000.
FolderDelta grew(const QString& path, qint64 delta) { return {path, 0, delta, delta, FolderChangeKind::changed}; }

std::vector<QString> paths(const std::vector<FolderDelta>& rows)
{
    std::vector<QString> out;
    for (const auto& r : rows) {
        out.push_back(r.path);
    }
    return out;
}

} // namespace

TEST(GrowthSummary, TheBaselineIsTheNewestEarlierPointOfTheSameFolderAndVolume)
{
    const ScanResult scan = scanOf("/home/u/proj");
    const struct {
        const char* name;
        std::vector<ScanSnapshot> points;
        std::optional<QString> scanVolume;
        // Null means that no baseline may be found, and the loop below branches on it.
        const char* expected;
    } cases[] = {
        {"newest earlier match wins",
         {saved("later", "/home/u/proj", -5), saved("new", "/home/u/proj", 10), saved("old", "/home/u/proj", 99)},
         "V1", "new"},
        {"created exactly at the finish is not a baseline", {saved("same", "/home/u/proj", 0)}, "V1", nullptr},
        {"case differs", {saved("case", "/home/u/Proj", 10)}, "V1", nullptr},
        {"another volume", {saved("other", "/home/u/proj", 10, "V2")}, "V1", nullptr},
        {"point without volume", {saved("none", "/home/u/proj", 10, std::nullopt)}, "V1", nullptr},
        {"scan without volume", {saved("any", "/home/u/proj", 10)}, std::nullopt, nullptr},
        {"equal dates: first in the list", {saved("first", "/home/u/proj", 10), saved("second", "/home/u/proj", 10)},
         "V1", "first"},
    };
    for (const auto& c : cases) {
        const auto found = GrowthSummary::baseline(&scan, c.scanVolume, c.points);
        if (c.expected) {
            ASSERT_TRUE(found) << c.name;
            EXPECT_EQ(found->rootName, c.expected) << c.name;
        } else {
            EXPECT_FALSE(found) << c.name;
        }
    }
    // The point would match on folder, volume and date, so the missing scan alone is what leaves
    // no baseline.
    EXPECT_FALSE(GrowthSummary::baseline(nullptr, QString("V1"), {saved("x", "/home/u/proj", 10)}));
}

TEST(GrowthSummary, TopFiveNonOverlappingIncreases)
{
    // Taken by size: 900, 800, 700 and 600, then /x at 500 is passed over and /m at 400 fills the
    // fifth place. /a/bc begins with the same letters as /a/b but is not inside it, so overlap has
    // to be judged by whole path parts.
    const std::vector<FolderDelta> rows{
        grew("/a/b", 900),    grew("/A/B/c", 800), // another folder than /a/b: listed too
        grew("/a/bc", 700),   grew("/a", -5000),   // shrank: never listed
        grew("/x/y/z", 600),  grew("/x", 500),     // contains a taken row
        grew("/m", 400),      grew("/n", 300),     grew("/o", 200),
        grew("/p", 100),      grew("/q", 0),
    };
    EXPECT_EQ(paths(GrowthSummary::topNonOverlapping(rows, 5, true)),
              (std::vector<QString>{"/a/b", "/A/B/c", "/a/bc", "/x/y/z", "/m"}));

    // Equal increases: the path that sorts first is taken and excludes the other.
    EXPECT_EQ(paths(GrowthSummary::topNonOverlapping({grew("/t/u", 50), grew("/t", 50)}, 5, true)),
              (std::vector<QString>{"/t"}));
    // The root overlaps everything.
    EXPECT_EQ(paths(GrowthSummary::topNonOverlapping({grew("/", 10), grew("/z", 5)}, 5, true)),
              (std::vector<QString>{"/"}));
    // Without growthOnly, a shrink ranks by its size; /A/B/c is not inside /a.
    EXPECT_EQ(paths(GrowthSummary::topNonOverlapping(rows, 2, false)), (std::vector<QString>{"/a", "/A/B/c"}));
}
