/*
 * Checks small records and enums that are filled in memory and need no files: the text names of
 * enums, values worked out from stored fields, the JSON form of a scan snapshot and the narrowing
 * of a cleanup suggestion. The snapshot tests start from one sample, write it, change one key at a
 * time and see whether it still reads back. Equality differs by type and is checked for each:
 * InstalledApp ignores its sizes and leftovers, while ScanSnapshot, OrphanLeftover and
 * QuickWinItem notice a single changed field. Where a type is hashed here, equal values must give
 * equal hashes.
 */
#include "core/apps/InstalledApp.hpp"
#include "core/apps/OrphanGroup.hpp"
#include "core/comparison/ScanSnapshot.hpp"
#include "core/comparison/SnapshotComparison.hpp"
#include "core/layout/Visualization.hpp"
#include "core/opportunities/AgeAnalysis.hpp"
#include "core/opportunities/DuplicateGroup.hpp"
#include "core/opportunities/QuickWin.hpp"
#include "core/state/AppTab.hpp"

#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

using namespace qv;

TEST(NavigationEnums, RawValuesRoundTripAndMatchCaseExactly)
{
    QStringList tabs;
    for (AppTab tab : AppTabs::all) {
        tabs << AppTabs::rawValue(tab);
        EXPECT_EQ(AppTabs::fromRawValue(AppTabs::rawValue(tab)), tab);
    }
    // The joined text fixes both the spelling and the order of the list, so a tab that is added,
    // renamed or moved shows up here.
    EXPECT_EQ(tabs.join(','), "home,scan,developer,search,duplicates,apps,monitor,snapshots");
    QStringList charts;
    for (Visualization v : Visualizations::all) {
        charts << Visualizations::rawValue(v);
        EXPECT_EQ(Visualizations::fromRawValue(Visualizations::rawValue(v)), v);
    }
    EXPECT_EQ(charts.join(','), "treemap,folders,sunburst,flame,bubbles,mindMap,topSizes,ageMap");

    const struct {
        const char* raw;
        // Names are compared as they stand: neither case nor the trailing space in "ageMap " is
        // forgiven.
        bool known;
    } cases[] = {{"mindMap", true}, {"mindmap", false}, {"MINDMAP", false}, {"", false}, {"ageMap ", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Visualizations::fromRawValue(c.raw).has_value(), c.known) << c.raw;
    }
    EXPECT_FALSE(AppTabs::fromRawValue("Home"));
    // These names start with a capital, unlike those of the tabs and charts, so "added" is unknown
    // and "Added" is not.
    EXPECT_FALSE(FolderChangeKinds::fromRawValue("added"));
    EXPECT_EQ(FolderChangeKinds::fromRawValue("Added"), FolderChangeKind::added);
    EXPECT_EQ(FolderChangeKinds::fromRawValue("Removed"), FolderChangeKind::removed);
    EXPECT_EQ(FolderChangeKinds::fromRawValue("Changed"), FolderChangeKind::changed);
}

TEST(AnalyserRecords, DerivedValues)
{
    InstalledApp app;
    app.id = QUuid::createUuid();
    app.bundleSize = 1000;
    app.leftovers = {{QUuid::createUuid(), "/h/Library/Caches/x", 200, "Caches"},
                     {QUuid::createUuid(), "/h/Library/Logs/x", 30, "Logs"}};
    // The app and both leftovers count: 1000 + 200 + 30.
    EXPECT_EQ(app.totalSize(), 1230);
    InstalledApp bigger = app;
    bigger.bundleSize = 99;
    bigger.leftovers.clear();
    EXPECT_EQ(app, bigger); // identity alone

    OrphanGroup group;
    EXPECT_FALSE(group.newestModified());
    group.items = {{QUuid::createUuid(), "/a", "Caches", 1, std::nullopt},
                   {QUuid::createUuid(), "/b", "Caches", 1, std::nullopt}};
    // Items without a date give no newest date, just like an empty group.
    EXPECT_FALSE(group.newestModified());
    const QDateTime older(QDate(2023, 1, 5), QTime(10, 0), Qt::UTC);
    const QDateTime newer(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
    group.items.push_back({QUuid::createUuid(), "/c", "Logs", 1, newer});
    group.items.push_back({QUuid::createUuid(), "/d", "Logs", 1, older});
    // The newer date was added before the older one, so taking the date of the last item would
    // fail, and the two items without a date must not get in the way.
    EXPECT_EQ(group.newestModified(), newer);

    OrphanLeftover a = group.items[2];
    OrphanLeftover b = a;
    b.modified = std::nullopt;
    EXPECT_NE(a, b);
    EXPECT_EQ(qHash(a), qHash(OrphanLeftover(a)));

    DuplicateGroup dup{QUuid::createUuid(), "ab", 100, {"/x", "/y", "/z"}};
    // One of the three copies is kept, so two are wasted: 2 × 100.
    EXPECT_EQ(dup.wastedBytes(), 200);
}

TEST(AnalyserRecords, MonthLabelUsesLocaleAbbreviation)
{
    // The default locale belongs to the whole process, so it is saved here and put back at the
    // end. The checks in between do not abort the test on failure, so the restoring line is still
    // reached.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ((MonthCell{"2024-02", 2024, 2, 0, 0}.label()), "Feb");
    EXPECT_EQ((MonthCell{"1999-12", 1999, 12, 0, 0}.label()), "Dec");
    // An impossible month falls back to the current month's name.
    EXPECT_EQ((MonthCell{"x", 2024, 13, 0, 0}.label()), QLocale().toString(QDate::currentDate(), "MMM"));
    QLocale::setDefault(saved);
}

namespace {
// The optional fields are left unset on purpose: the count of seven keys and the cases with a
// missing volumeID build on that.
ScanSnapshot sampleSnapshot()
{
    ScanSnapshot s;
    s.id = QUuid::createUuid();
    s.createdAt = QDateTime::fromMSecsSinceEpoch(1734567890123, Qt::UTC);
    s.rootPath = "/home/u/Projects";
    s.rootName = "Projects";
    s.totalAllocated = 9'007'199'254'740'993; // beyond a double's exact range
    s.filesWalked = 1234;
    s.folderSizes = {{"/home/u/Projects", 500}, {"/home/u/Projects/a", 300}};
    return s;
}

// The object is taken by value, so the shared base stays as it was for the next case. Undefined
// removes the key, while Null keeps the key with a null value; the decoding cases need both.
QJsonObject withChange(QJsonObject object, const QString& key, const QJsonValue& value)
{
    if (value.isUndefined()) {
        object.remove(key);
    } else {
        object.insert(key, value);
    }
    return object;
}
} // namespace

TEST(ScanSnapshotJson, WritesSevenKeysWhenOptionalsAbsentAndReadsBackEqual)
{
    const ScanSnapshot s = sampleSnapshot();
    const QJsonObject json = s.toJson();
    EXPECT_EQ(json.keys().size(), 7);
    EXPECT_FALSE(json.contains("volumeID"));
    EXPECT_EQ(json.value("id").toString(), s.id.toString(QUuid::WithoutBraces).toUpper());
    // The time is written in seconds with the milliseconds as a fraction, less a fixed offset:
    // 1734567890.123 - 978307200 gives 756260690.123.
    EXPECT_DOUBLE_EQ(json.value("createdAt").toDouble(), 1734567890.123 - 978307200.0);
    const auto back = ScanSnapshot::fromJsonBytes(s.toJsonBytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    // The value is 2^53 + 1. Passed through a double it would come back as 9,007,199,254,740,992,
    // so it has to stay an integer both ways.
    EXPECT_EQ(back->totalAllocated, 9'007'199'254'740'993);

    ScanSnapshot full = s;
    full.skippedCount = 3;
    full.completeIndex = false;
    full.volumeID = "8A2F-UUID";
    // Each of the three optional fields adds one key to the seven.
    EXPECT_EQ(full.toJson().keys().size(), 10);
    const auto fullBack = ScanSnapshot::fromJsonBytes(full.toJsonBytes());
    ASSERT_TRUE(fullBack);
    EXPECT_EQ(*fullBack, full);
    EXPECT_NE(*fullBack, s);
}

TEST(ScanSnapshotJson, DecodingTable)
{
    // Required keys must be present, while an optional one may be missing or null. A value of the
    // wrong type fails the whole snapshot: "2" is not converted and 1.5 is not rounded. Unknown
    // keys are skipped, so a file with added fields still loads.
    const QJsonObject base = sampleSnapshot().toJson();
    const struct {
        const char* name;
        QJsonObject json;
        bool decodes;
    } cases[] = {
        {"no volumeID", withChange(base, "volumeID", QJsonValue::Undefined), true},
        {"no folderSizes", withChange(base, "folderSizes", QJsonValue::Undefined), false},
        {"no rootName", withChange(base, "rootName", QJsonValue::Undefined), false},
        {"completeIndex null", withChange(base, "completeIndex", QJsonValue::Null), true},
        {"skippedCount null", withChange(base, "skippedCount", QJsonValue::Null), true},
        {"fraction for integer", withChange(base, "filesWalked", 1.5), false},
        {"fractional folder size", withChange(base, "folderSizes", QJsonObject{{"/a", 2.5}}), false},
        {"string folder size", withChange(base, "folderSizes", QJsonObject{{"/a", "2"}}), false},
        {"id not a UUID", withChange(base, "id", "not-a-uuid"), false},
        {"id a number", withChange(base, "id", 7), false},
        {"createdAt a string", withChange(base, "createdAt", "2024-01-01"), false},
        {"completeIndex wrong type", withChange(base, "completeIndex", "yes"), false},
        {"extra key", withChange(base, "futureField", 1), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScanSnapshot::fromJson(c.json).has_value(), c.decodes) << c.name;
    }
    // Null has to read as not known, which is different from a stored false.
    const auto nullFlag = ScanSnapshot::fromJson(withChange(base, "completeIndex", QJsonValue::Null));
    ASSERT_TRUE(nullFlag);
    EXPECT_FALSE(nullFlag->completeIndex.has_value());
    EXPECT_FALSE(ScanSnapshot::fromJsonBytes("{not json"));
    // This is valid JSON, but an array cannot be a snapshot.
    EXPECT_FALSE(ScanSnapshot::fromJsonBytes("[]"));
}

TEST(ScanSnapshotJson, EqualityIgnoresFolderInsertionOrder)
{
    ScanSnapshot a = sampleSnapshot();
    ScanSnapshot b = a;
    b.folderSizes.clear();
    // The folders go in the other way round than in the sample; neither equality nor the hash may
    // depend on that.
    b.folderSizes.insert("/home/u/Projects/a", 300);
    b.folderSizes.insert("/home/u/Projects", 500);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.folderSizes["/home/u/Projects/a"] = 301;
    EXPECT_NE(a, b);
}

TEST(QuickWinRecord, RestrictedFollowsTheGivenItems)
{
    QuickWin win;
    win.id = QUuid::createUuid();
    win.title = "Build folders";
    win.ruleID = "node.nodeModules";
    win.consequence = CleanupConsequence::rebuildableCache;
    win.category = DeveloperCategory::dependencies;
    // The three items have sizes 10, 20 and 30, which is where the total of 60 set below comes
    // from.
    for (int i = 1; i <= 3; ++i) {
        win.items.push_back({QString("/p/%1").arg(i), QString::number(i), 10 * i, 10 * i, false, 1, std::nullopt});
        win.paths << win.items.back().path;
    }
    win.size = 60;
    win.itemCount = 3;

    // Size, count and paths are worked out again from the given items, 30 + 20 = 50, and the paths
    // follow the order of the argument, not that of the original list. The id, rule and
    // consequence carry over.
    const QuickWin narrowed = win.restricted({win.items[2], win.items[1]});
    EXPECT_EQ(narrowed.id, win.id);
    EXPECT_EQ(narrowed.size, 50);
    EXPECT_EQ(narrowed.itemCount, 2);
    EXPECT_EQ(narrowed.paths, (QStringList{"/p/3", "/p/2"}));
    EXPECT_EQ(narrowed.consequence, CleanupConsequence::rebuildableCache);
    EXPECT_EQ(narrowed.ruleID, "node.nodeModules");

    // An empty selection gives a valid record with zero totals rather than the full original.
    const QuickWin none = win.restricted({});
    EXPECT_EQ(none.size, 0);
    EXPECT_EQ(none.itemCount, 0);
    EXPECT_TRUE(none.paths.isEmpty());

    // Once this flag is set, narrowing reports toolManaged although the record still stores
    // rebuildableCache.
    win.requiresToolManagedCleanup = true;
    EXPECT_EQ(win.restricted({win.items[0]}).consequence, CleanupConsequence::toolManaged);

    QuickWinItem a = win.items[0];
    QuickWinItem b = a;
    b.modified = QDateTime::currentDateTimeUtc();
    EXPECT_NE(a, b);
    EXPECT_EQ(qHash(a), qHash(QuickWinItem(a)));
}
