// Splitting opportunities by the user's hide and snooze choices.

#include "core/opportunities/RecommendationVisibility.hpp"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// A fixed clock shared by created times and the apply calls, so a snooze that ends exactly now can
// be tested without a race against real time.
const QDateTime kVisibilityNow = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

// The display name is the part after the last slash, and one size fills both size arguments, so
// the totals below can be summed from the numbers given here.
QuickWinItem visibleItem(const QString& path, qint64 size)
{
    return QuickWinItem{path, path.section('/', -1), size, size, false, 1, std::nullopt};
}

// Derives paths, total size and count from the items, so a win starts out consistent and a test
// can tell a recomputed total from one left alone. An empty item list gives no paths, size 0 and
// count 0.
QuickWin visibleWin(const QString& rule, std::vector<QuickWinItem> items)
{
    QuickWin w;
    w.id = QUuid::createUuid();
    w.ruleID = rule;
    w.title = rule + " title";
    w.items = items;
    for (const auto& i : items) {
        w.paths << i.path;
        w.size += i.allocatedSize;
    }
    w.itemCount = qint64(items.size());
    return w;
}

// Sets only the fields that make a lasting choice matched by rule and path. Tests add an end time,
// a device and inode, or a volume on top of it.
RecommendationPreference choice(const QString& rule, RecommendationPreference::Scope scope,
                                std::optional<QString> path = std::nullopt)
{
    RecommendationPreference p;
    p.id = QUuid::createUuid();
    p.ruleID = rule;
    p.scope = scope;
    p.path = std::move(path);
    p.created = kVisibilityNow;
    return p;
}

using Scope = RecommendationPreference::Scope;

} // namespace

TEST(RecommendationVisibility, ItemChoicesNarrowOrRemoveTheirOpportunity)
{
    const QuickWin three = visibleWin("npm.cacache", {visibleItem("/a/1", 10), visibleItem("/a/2", 20), visibleItem("/a/3", 30)});
    int reads = 0;
    // Counts its calls and never finds an identity. The counter is captured by reference and runs
    // on through all three apply calls, so the last check of zero covers each of them.
    const auto identity = [&](const QString&) {
        ++reads;
        return std::optional<RecommendationItemIdentity>();
    };

    // One of three hidden: the rest, with their size and count.
    auto split = RecommendationVisibility::apply({three}, {choice("npm.cacache", Scope::item, "/a/1")}, kVisibilityNow, identity);
    ASSERT_EQ(split.visible.size(), 1u);
    EXPECT_EQ(split.visible[0].id, three.id);
    // Items of 10, 20 and 30 with the first one hidden leave 20 + 30 = 50 and a count of 2. The id
    // stays that of the original win, so the narrowed one is still the same opportunity.
    EXPECT_EQ(split.visible[0].size, 50);
    EXPECT_EQ(split.visible[0].itemCount, 2);
    EXPECT_EQ(split.visible[0].paths, (QStringList{"/a/2", "/a/3"}));
    ASSERT_EQ(split.hidden.size(), 1u);
    EXPECT_EQ(split.hidden[0].item.path, "/a/1");
    EXPECT_EQ(split.hidden[0].ruleTitle, "npm.cacache title");
    // A row's id joins the choice and the path, because one category choice can hide several items
    // and the choice's id alone would repeat.
    EXPECT_EQ(split.hidden[0].id(),
              split.hidden[0].preference.id.toString(QUuid::WithoutBraces).toUpper() + "|/a/1");
    EXPECT_EQ(reads, 0) << "a path-only choice reads no identity";

    // A path with a "." component still names the item.
    split = RecommendationVisibility::apply({visibleWin("npm.cacache", {visibleItem("/a/./2", 20)})},
                                            {choice("npm.cacache", Scope::item, "/a/2")}, kVisibilityNow, identity);
    EXPECT_EQ(split.hidden.size(), 1u);
    EXPECT_TRUE(split.visible.empty());

    // Everything hidden by a choice for every volume: the opportunity is gone.
    split = RecommendationVisibility::apply({three}, {choice("npm.cacache", Scope::category)}, kVisibilityNow, identity);
    EXPECT_TRUE(split.visible.empty());
    // Each hidden item gets its own row, even though a single choice hid all three.
    EXPECT_EQ(split.hidden.size(), 3u);
    EXPECT_EQ(reads, 0);
}

TEST(RecommendationVisibility, SnoozesEndAndOtherRulesAreUntouched)
{
    const QuickWin w = visibleWin("xcode.derivedData", {visibleItem("/d/x", 5)});
    RecommendationPreference ended = choice("xcode.derivedData", Scope::category);
    ended.until = kVisibilityNow; // a snooze ending now hides nothing
    RecommendationPreference other = choice("npm.npx", Scope::category);
    // Neither choice needs to know which file is at the path, so an empty identity reader is
    // enough here.
    const auto split = RecommendationVisibility::apply({w}, {ended, other}, kVisibilityNow, {});
    ASSERT_EQ(split.visible.size(), 1u);
    EXPECT_EQ(split.visible[0].size, 5);
    EXPECT_TRUE(split.hidden.empty());
}

TEST(RecommendationVisibility, IdentityChoicesFollowTheItemTheyRecorded)
{
    const QuickWin w = visibleWin("npm.cacache", {visibleItem("/a/1", 10)});
    RecommendationPreference recorded = choice("npm.cacache", Scope::item, "/a/1");
    // With a device and inode recorded, the path alone no longer decides. Identities in the cases
    // below give the device before the inode, so 7, 42 matches and 7, 43 is a new file at the old
    // path.
    recorded.inode = 42;
    recorded.device = 7;
    const struct {
        const char* situation;
        std::optional<RecommendationItemIdentity> identity;
        bool hidden;
    } cases[] = {
        {"same item", RecommendationItemIdentity{std::nullopt, 7, 42}, true},
        {"replaced at the same path", RecommendationItemIdentity{std::nullopt, 7, 43}, false},
        {"another device", RecommendationItemIdentity{std::nullopt, 8, 42}, false},
        {"not examinable", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // Restarted for each case, because the limit is one read per item and per apply call, even
        // with two choices to try.
        int reads = 0;
        const auto split = RecommendationVisibility::apply(
            {w}, {recorded, choice("npm.cacache", Scope::item, "/a/1")}, kVisibilityNow, [&](const QString&) {
                ++reads;
                return c.identity;
            });
        // The path-only choice behind it would hide the item in every case;
        // the newer identity choice must be tried first and only its row kept.
        ASSERT_EQ(split.hidden.size(), 1u) << c.situation;
        // The item is hidden in all four cases, so what differs is whose row it is: the recorded
        // choice when the identity matches, otherwise the path-only one.
        EXPECT_EQ(split.hidden[0].preference.id == recorded.id, c.hidden) << c.situation;
        EXPECT_EQ(reads, 1) << c.situation << ": one identity read per item";
    }
    RecommendationPreference oneVolume = choice("npm.cacache", Scope::category);
    // Limiting a category choice to one volume makes it depend on the identity. If that can't be
    // read, the item stays visible rather than being hidden on a guess.
    oneVolume.volumeUUID = "VOL-1";
    const auto unreadable =
        RecommendationVisibility::apply({w}, {oneVolume}, kVisibilityNow, [](const QString&) { return std::nullopt; });
    EXPECT_EQ(unreadable.visible.size(), 1u) << "a one-volume choice needs a readable volume";
}

TEST(RecommendationVisibility, OpportunitiesWithoutItemsUseTheirPaths)
{
    QuickWin bare = visibleWin("docker.raw", {});
    // Set after the helper has run, since without items it leaves the paths empty and the size at
    // 0.
    bare.paths = {"/v/a", "/v/b"};
    bare.size = 900;
    const auto split =
        RecommendationVisibility::apply({bare}, {choice("docker.raw", Scope::item, "/v/a")}, kVisibilityNow, {});
    ASSERT_EQ(split.visible.size(), 1u);
    EXPECT_EQ(split.visible[0].paths, QStringList{"/v/b"});
    // The 900 belonged to both paths together and can't be split between them, so the narrowed win
    // reports 0 instead of keeping a total that is no longer true.
    EXPECT_EQ(split.visible[0].size, 0) << "path-only items have no size";
}
