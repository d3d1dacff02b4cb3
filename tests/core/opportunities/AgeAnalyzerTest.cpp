// The age analyser: band edges, month cells, the untouched list.

#include "core/opportunities/AgeAnalyzer.hpp"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Runs AgeAnalyzer::analyze over small in-memory trees and checks its three results: the age
// bands, the month cells and the list of large untouched items. The helpers build dated files and
// folders, and the same nodes can feed all three results. Ages are measured against this fixed
// moment, which is passed to analyze, so a band edge can be tested to the second without depending
// on the clock.
const QDateTime kNow = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::LocalTime);

// No modification date makes an undated item. Logical and allocated size are equal, so these tests
// do not show which of the two a band adds up.
DiskNodePtr agedFile(const QString& name, qint64 allocated, std::optional<QDateTime> modified, bool package = false)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = "/t/" + name, .name = name, .isPackage = package,
                             .logicalSize = allocated, .allocatedSize = allocated, .fileCount = 1,
                             .modified = modified});
}

// The folder claims 1,000,000,000 bytes of its own, far more than the files in these tests, so a
// folder counted by mistake would stand out in the figures.
DiskNodePtr agedFolder(std::vector<DiskNodePtr> children, std::optional<QDateTime> modified = kNow)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = "/t", .name = "t", .isDirectory = true,
                             .allocatedSize = 1'000'000'000, .modified = modified, .children = std::move(children)});
}

// Gives -1 for a label that does not exist, so a misspelt or missing band is not mistaken for an
// empty one, which has a count of 0.
qint64 bucketCount(const AgeAnalysis& a, const QString& label)
{
    for (const AgeBucket& b : a.buckets) {
        if (b.label == label) {
            return b.count;
        }
    }
    return -1;
}

} // namespace

// An item exactly 7 days old is still in the first band, and one second more moves it to the next.
// An item dated an hour in the future, with an age of -3600 seconds, lands in the youngest band
// instead of dropping out.
TEST(AgeAnalyzer, BandEdgesAreInclusiveAtTheTop)
{
    struct Case {
        qint64 secondsOld;
        QString band;
    } cases[] = {
        {-3600, "Last 7 days"},
        {7 * 86'400, "Last 7 days"},
        {7 * 86'400 + 1, "8–30 days"},
        {30 * 86'400, "8–30 days"},
        {30 * 86'400 + 1, "1–3 months"},
        {91 * 86'400, "1–3 months"},
        {91 * 86'400 + 1, "3–12 months"},
        {365 * 86'400, "3–12 months"},
        {365 * 86'400 + 1, "1–2 years"},
        {730 * 86'400, "1–2 years"},
        {730 * 86'400 + 1, "Over 2 years"},
    };
    for (const Case& c : cases) {
        const AgeAnalysis a = AgeAnalyzer::analyze(*agedFolder({agedFile("f", 10, kNow.addSecs(-c.secondsOld))}), kNow);
        ASSERT_EQ(a.buckets.size(), 6u);
        EXPECT_EQ(bucketCount(a, c.band), 1) << c.secondsOld;
    }
    // Spells the dash as an escape, which pins the exact character. The escape takes four digits,
    // so "30" after it stays text.
    EXPECT_EQ(AgeAnalyzer::bucketOrder().at(1), QString::fromUtf8("8\u201330 days"));
}

TEST(AgeAnalyzer, CountsFilesAndPackagesButNotFoldersOrUndatedItems)
{
    const DiskNodePtr zero = agedFile("zero", 0, kNow.addDays(-1));
    const DiskNodePtr app = agedFile("Tool.app", 50 * 1024 * 1024, kNow.addYears(-3), true);
    const DiskNodePtr undated = agedFile("rollup", 999, std::nullopt);
    // The nested folder is three years old, yet it must not join the package in the oldest band.
    const AgeAnalysis a = AgeAnalyzer::analyze(*agedFolder({zero, app, undated, agedFolder({}, kNow.addYears(-3))}), kNow);
    EXPECT_EQ(a.buckets[0].count, 1);  // zero bytes still counts as an item
    EXPECT_EQ(a.buckets[0].bytes, 0);
    EXPECT_EQ(a.buckets[5].count, 1);
    EXPECT_EQ(a.buckets[5].bytes, 50 * 1024 * 1024);
    qint64 total = 0;
    for (const AgeBucket& b : a.buckets) {
        total += b.count;
    }
    // The zero-byte file and the package; the undated item and the nested folder add nothing.
    EXPECT_EQ(total, 2);
    // A package counts as one item here as well, and is listed as a whole.
    ASSERT_EQ(a.untouched.size(), 1u);
    EXPECT_EQ(a.untouched[0]->id, app->id);

    // Nothing dated: six empty bands, no months, nothing untouched.
    const AgeAnalysis empty = AgeAnalyzer::analyze(*agedFolder({undated}), kNow);
    // The bands are present even when they hold nothing, so callers can index them by position.
    ASSERT_EQ(empty.buckets.size(), 6u);
    for (const AgeBucket& b : empty.buckets) {
        EXPECT_EQ(b.count, 0);
        EXPECT_EQ(b.id, b.label);
    }
    EXPECT_TRUE(empty.months.empty());
    EXPECT_TRUE(empty.untouched.empty());
}

// Months are numbered without a leading zero, so sorting the ids as text would put "2024-10"
// before "2024-3"; the order has to come from year and month as numbers. Files a and c share March
// 2024, and their sizes add up to 5 + 1 = 6.
TEST(AgeAnalyzer, MonthCellsAscendWithPlainIds)
{
    const AgeAnalysis a = AgeAnalyzer::analyze(
        *agedFolder({agedFile("a", 5, QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::LocalTime)),
                 agedFile("b", 7, QDateTime(QDate(2023, 12, 31), QTime(12, 0), Qt::LocalTime)),
                 agedFile("c", 1, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::LocalTime))}),
        kNow);
    ASSERT_EQ(a.months.size(), 2u);
    EXPECT_EQ(a.months[0].id, "2023-12");
    EXPECT_EQ(a.months[1].id, "2024-3");
    EXPECT_EQ(a.months[1].bytes, 6);
    EXPECT_EQ(a.months[1].count, 2);
    EXPECT_EQ(a.months[1].month, 3);
}

// The size limit is 8 MiB, inclusive: 8,388,608 bytes qualify and one byte less does not. For age,
// 300 days is too young and 400 is enough; the exact limit between them is not pinned here.
TEST(AgeAnalyzer, UntouchedListSizeAgeOrderAndCap)
{
    struct Case {
        qint64 bytes;
        int daysOld;
        bool untouched;
    } cases[] = {
        {8'388'608, 730, true}, {8'388'607, 730, false}, {10 * 1024 * 1024, 300, false},
        {10 * 1024 * 1024, 400, true},
    };
    for (const Case& c : cases) {
        const AgeAnalysis a = AgeAnalyzer::analyze(*agedFolder({agedFile("f", c.bytes, kNow.addDays(-c.daysOld))}), kNow);
        EXPECT_EQ(a.untouched.size(), c.untouched ? 1u : 0u) << c.bytes << " " << c.daysOld;
    }

    std::vector<DiskNodePtr> many;
    for (int i = 0; i < 100; ++i) {
        // Pairs of equal size keep their walk order.
        many.push_back(agedFile(QStringLiteral("m%1").arg(i), 9'000'000 + (i / 2) * 1000, kNow.addYears(-2)));
    }
    const AgeAnalysis a = AgeAnalyzer::analyze(*agedFolder(many), kNow);
    // The cap keeps the 80 largest of 100. Sizes rise by 1000 with each pair, so m98 and m99 lead
    // with 9,049,000 bytes, m20 and m21 come last, and m0 to m19 fall off.
    ASSERT_EQ(a.untouched.size(), 80u);
    EXPECT_EQ(a.untouched[0]->name, "m98");
    // m99 is as large as m98 and was added after it, so an unstable sort could swap them.
    EXPECT_EQ(a.untouched[1]->name, "m99");
    EXPECT_EQ(a.untouched[79]->name, "m21");
}

// What lies in a Trash still holds its bytes, so the bands count it, but it is
// on its way out: never listed as untouched, whichever Trash holds it.
TEST(AgeAnalyzer, WhatLiesInATrashCountsButIsNeverUntouched)
{
    const QDateTime old = kNow.addYears(-3);
    // The files made here are three years old and larger than 8 MiB, so their place is the one
    // thing that can keep them off the untouched list.
    const auto at = [&](const QString& path, qint64 bytes = 9'000'000) {
        return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .logicalSize = bytes, .allocatedSize = bytes, .fileCount = 1, .modified = old});
    };
    const DiskNodePtr root = DiskNode::create(
        {.id = QUuid::createUuid(), .path = "/h", .name = "h", .isDirectory = true, .modified = kNow,
         .children = {at("/h/Vidéos/mariage.mkv", 10'000'000), at("/h/.local/share/Trash/files/vacances.mkv"),
                      at("/h/.local/share/Trash/files/Trash notes.mkv"), at("/h/data/Trash/files/film.mkv"),
                      at("/h/.Trash-1000/files/usb.mkv"), at("/h/Trash/kept.mkv")}});
    // The second path is the data folder, which is why /h/data/Trash counts as a Trash here.
    // /h/.local/share/Trash is recognised as well, although it lies outside that folder.
    const AgeAnalysis a = AgeAnalyzer::analyze(*root, kNow, TrashLocations("/h", "/h/data"));
    QStringList listed;
    for (const DiskNodePtr& node : a.untouched) {
        listed << node->path;
    }
    // A folder merely named Trash outside the home's data folder is no Trash.
    EXPECT_EQ(listed, QStringList({"/h/Vidéos/mariage.mkv", "/h/Trash/kept.mkv"}));
    // The four trashed files and the two kept ones are all counted in their band.
    EXPECT_EQ(bucketCount(a, "Over 2 years"), 6);
}
