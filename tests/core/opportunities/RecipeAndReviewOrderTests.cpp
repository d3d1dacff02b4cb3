// Category labels, the review selection of the Explore strip and the
// cleanup recipes of the rules.

#include "core/opportunities/DeveloperCleanupRecipe.hpp"
#include "core/opportunities/QuickWinDetector.hpp"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Sets just the fields the selection test varies; the others keep their defaults.
QuickWin opportunity(const QString& title, CleanupConsequence consequence, qint64 size, QStringList paths)
{
    QuickWin w;
    w.id = QUuid::createUuid();
    w.title = title;
    w.consequence = consequence;
    w.size = size;
    w.paths = std::move(paths);
    return w;
}

// Reduces the result to titles, so one list comparison shows the order, the omissions and any
// extra entry together.
QStringList titles(const std::vector<QuickWin>& wins)
{
    QStringList out;
    for (const QuickWin& w : wins) {
        out << w.title;
    }
    return out;
}

} // namespace

TEST(DeveloperCategory, IdsAndLabelsFollowTheDisplayOrder)
{
    QStringList ids;
    QStringList labels;
    // Walking the list in its own order lets the expected lists below pin the order as well as the
    // text, while each id must also map back to its category.
    for (DeveloperCategory c : DeveloperCategories::all) {
        ids << DeveloperCategories::id(c);
        labels << DeveloperCategories::label(c);
        EXPECT_EQ(DeveloperCategories::fromID(DeveloperCategories::id(c)), c);
    }
    EXPECT_EQ(ids, (QStringList{"personal", "aiAgents", "xcode", "packageCaches", "dependencies", "aiModels",
                                "containers", "python", "android", "media"}));
    EXPECT_EQ(labels, (QStringList{"Personal files", "AI coding agents", "Xcode", "Package caches",
                                   "Project dependencies", "AI models", "Containers & VMs", "Python", "Android",
                                   "Large media"}));
    // The lookup is case-sensitive: "aiModels" is a valid id, but this spelling finds nothing.
    EXPECT_FALSE(DeveloperCategories::fromID("AIModels"));
    EXPECT_EQ(QuickWinDetector::legacyRuleIDs().size(), 13);
    // The map is keyed by the old title and gives the rule id.
    EXPECT_EQ(QuickWinDetector::legacyRuleIDs().value("Large media"), "media.large");
}

TEST(ReviewOpportunities, OrderByConsequenceThenSizeThenTitleWithoutOverlaps)
{
    using C = CleanupConsequence;
    // "A cache" and "B cache" tie on size, so the title decides. "Inside A" lies within /h/a once
    // the "./" is resolved, while "Sibling" shares only the text prefix and stays. "Holds B" is
    // larger than "Managed" and so comes first, but /h contains paths already taken; being
    // dropped, it does not block /h/m. Entries of size 0 or without paths are left out, and
    // "Unique" comes last despite being the largest.
    const std::vector<QuickWin> wins{
        opportunity("Unique", C::uniqueArtifact, 100'000, {"/h/u"}),
        opportunity("Managed", C::toolManaged, 50'000, {"/h/m"}),
        opportunity("B cache", C::rebuildableCache, 1'000, {"/h/b"}),
        opportunity("A cache", C::rebuildableCache, 1'000, {"/h/a"}),
        opportunity("Inside A", C::rebuildableCache, 900, {"/h/a/./x"}),
        opportunity("Holds B", C::toolManaged, 60'000, {"/h"}),
        opportunity("Empty", C::rebuildableCache, 0, {"/e"}),
        opportunity("No paths", C::rebuildableCache, 5, {}),
        opportunity("Sibling", C::rebuildableCache, 800, {"/h/a-old"}),
    };
    EXPECT_EQ(titles(QuickWinDetector::reviewOpportunities(wins, 10)),
              (QStringList{"A cache", "B cache", "Sibling", "Managed", "Unique"}));
    // The limit applies after ordering, so the two that remain are the first two of the full
    // result.
    EXPECT_EQ(titles(QuickWinDetector::reviewOpportunities(wins, 2)), (QStringList{"A cache", "B cache"}));
    EXPECT_TRUE(QuickWinDetector::reviewOpportunities(wins, 0).empty());
    EXPECT_TRUE(QuickWinDetector::reviewOpportunities(wins, -1).empty());
}

// The last argument of forRule says whether the storage is managed by its owner. It changes the
// approach text, not the owner or whether a recipe is found.
TEST(DeveloperCleanupRecipe, IsChosenByRuleIdThenByOldTitle)
{
    const QString after = "Reopen the affected project or app and verify it still works. Rescan to measure the "
                          "change. Files moved to Trash still occupy disk space; shared file-system blocks and "
                          "snapshots can also affect recovery.";
    const QString reveal = "Reveal the candidate, inspect its contents, then add only the items you choose to the "
                           "Review Queue. Nothing is removed by opening this guide.";

    const auto docker = DeveloperCleanupRecipe::forRule("docker.raw", "Docker disk image", true);
    ASSERT_TRUE(docker);
    EXPECT_EQ(docker->owner, "Docker Desktop");
    EXPECT_EQ(docker->beforeReview.size(), 2);
    EXPECT_EQ(docker->approach, "Use Docker Desktop's own storage management tools. Quorvane will not stage this "
                                "managed storage for removal.");
    EXPECT_EQ(docker->afterReview, after);

    // The title matches nothing on purpose: the rule id alone has to find the recipe. With the
    // managed flag off, the approach is the general reveal text.
    const auto derived = DeveloperCleanupRecipe::forRule("xcode.derivedData", "anything", false);
    ASSERT_TRUE(derived);
    EXPECT_EQ(derived->owner, "Xcode");
    EXPECT_EQ(derived->approach, reveal);

    // Three rule ids share one recipe, and the empty title shows that none of them needs the
    // fallback.
    for (const char* rule : {"npm.cacache", "npm.npx", "node.nodeModules"}) {
        const auto node = DeveloperCleanupRecipe::forRule(rule, "", false);
        ASSERT_TRUE(node) << rule;
        EXPECT_EQ(node->owner, "Node.js package tools") << rule;
    }
    const auto cursor = DeveloperCleanupRecipe::forRule("ai.cursorCaches", "", true);
    ASSERT_TRUE(cursor);
    EXPECT_TRUE(cursor->approach.startsWith("Use Cursor / VS Code's own"));
    EXPECT_EQ(DeveloperCleanupRecipe::forRule("maven.repository", "", false)->beforeReview.front(), "Stop builds.");

    // The title counts only when the rule id is not known, and then it must match exactly: other
    // capitals or a trailing space find nothing. A known rule without a recipe stays without one,
    // even if the title passed in belongs to another rule.
    const struct {
        const char* rule;
        const char* title;
        bool found;
    } lookups[] = {
        {"personal.downloads", "Xcode DerivedData", false}, // its own old title "Downloads" wins
        {"media.large", "Large media", false},
        {"other.rule", "npm cache", true},
        {"other.rule", "NPM cache", false},
        {"other.rule", "npm cache ", false},
        {"ai.codexSQLiteLogs", "Codex SQLite log database & WAL", false},
        {"ai.codexTUILog", "Codex TUI log", false},
    };
    for (const auto& l : lookups) {
        // Both values are tried because the flag must not affect whether a recipe exists.
        for (bool managed : {false, true}) {
            EXPECT_EQ(DeveloperCleanupRecipe::forRule(l.rule, l.title, managed).has_value(), l.found)
                << l.rule << " / " << l.title;
        }
    }
}
