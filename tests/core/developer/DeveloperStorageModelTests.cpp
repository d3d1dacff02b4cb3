// The Developer Storage rows: filters, hidden rows, sort orders, categories
// and the coverage line.

#include "core/developer/DeveloperStorageModel.hpp"
#include "core/scan/DiskNode.hpp"

#include <QLocale>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::DeveloperStorageModel;

namespace {

// The text after the last slash becomes the name, so /q/item10 is named item10, and the one size
// fills both size fields. Size filters and size sorts therefore see exactly the number a test
// passes in.
QuickWinItem devItem(const QString& path, qint64 size)
{
    return QuickWinItem{path, path.section('/', -1), size, size, false, 1, std::nullopt};
}

// The paths and total size are derived from the items, so an opportunity built without items has
// no paths until the test assigns them. Each call draws a fresh id, which lets a test tell two
// opportunities of the same rule apart.
QuickWin devWin(const QString& rule, DeveloperCategory category, std::vector<QuickWinItem> items,
             const QString& owner = "Tool")
{
    QuickWin w;
    w.id = QUuid::createUuid();
    w.ruleID = rule;
    w.title = rule;
    w.owner = owner;
    w.category = category;
    for (const auto& i : items) {
        w.paths << i.path;
        w.size += i.allocatedSize;
    }
    // The move must follow the loop, which still reads the items for their paths and sizes.
    w.items = std::move(items);
    return w;
}

// Reduces rows to their keys, written as rule, a bar and the path, so one comparison checks which
// rows came back and in what order.
QStringList ids(const std::vector<DeveloperFinding>& rows)
{
    QStringList out;
    for (const auto& r : rows) {
        out << r.id();
    }
    return out;
}

// Every call makes a new id, so two choices for the same rule are not interchangeable. No expiry
// is set here, and the tests add a scope or an end date where they need one.
RecommendationPreference choice(const QString& rule)
{
    RecommendationPreference p;
    p.id = QUuid::createUuid();
    p.ruleID = rule;
    return p;
}

using C = DeveloperCategory;

} // namespace

TEST(DeveloperStorageModel, MinimumSizesAndSortsAreExact)
{
    // The presets count in powers of two: 104,857,600 is 100 × 1024 × 1024 and 10,737,418,240 is
    // 10 × 1024 × 1024 × 1024. One byte less matches no preset, because nothing is rounded.
    EXPECT_EQ(minimumSize(104'857'600), MinimumSize::mb100);
    EXPECT_EQ(minimumSize(10'737'418'240), MinimumSize::gb10);
    EXPECT_FALSE(minimumSize(104'857'599));
    EXPECT_EQ(sort("Owner"), Sort::owner);
    // The stored sort name is matched with its case, so a lowercase spelling yields no value
    // instead of a default.
    EXPECT_FALSE(sort("owner"));

    // Two items straddle the limit by a single byte. The filter includes the limit itself, so
    // /h/exact stays and /h/below goes, and it judges each item by itself and not the
    // opportunity's total.
    const QuickWin w = devWin("npm.cacache", C::packageCaches,
                           {devItem("/h/exact", 104'857'600), devItem("/h/below", 104'857'599)});
    EXPECT_EQ(ids(findings({w}, {w}, {}, std::nullopt, MinimumSize::mb100, Sort::size, false)),
              QStringList{"npm.cacache|/h/exact"});
    EXPECT_EQ(findings({w}, {w}, {}, std::nullopt, MinimumSize::any, Sort::size, false).size(), 2u);
}

TEST(DeveloperStorageModel, RowsComeFromDeveloperCategoriesOnly)
{
    const QuickWin downloads = devWin("personal.downloads", C::personal, {devItem("/h/Downloads", 900)});
    const QuickWin media = devWin("media.large", C::media, {devItem("/h/m.mov", 900)});
    // This opportunity has three paths but no items, so a row has to be made from each path. Its
    // 300 bytes cannot be attributed to a particular path, hence the rows show 0 and are marked as
    // estimated.
    QuickWin bare = devWin("docker.raw", C::containers, {});
    bare.paths = {"/d/a", "/d/b", "/d/c"};
    bare.size = 300;
    // With a single path the total is unambiguous: the one row takes all 700 bytes and is not an
    // estimate.
    QuickWin single = devWin("ollama.models", C::aiModels, {});
    single.paths = {"/o/models"};
    single.size = 700;
    const std::vector<QuickWin> all{downloads, media, bare, single};

    const auto rows = findings(all, all, {}, std::nullopt, MinimumSize::any, Sort::size, false);
    // The three docker rows tie at size 0, so their keys decide the order among them.
    EXPECT_EQ(ids(rows), (QStringList{"ollama.models|/o/models", "docker.raw|/d/a", "docker.raw|/d/b",
                                      "docker.raw|/d/c"}));
    EXPECT_EQ(rows[0].item.allocatedSize, 700);
    EXPECT_FALSE(rows[0].item.allocationIsEstimated);
    EXPECT_EQ(rows[1].item.allocatedSize, 0);
    EXPECT_TRUE(rows[1].item.allocationIsEstimated);
    EXPECT_EQ(rows[1].item.name, "a");
    // Asking for the personal category by name does not bring it back, since the restriction to
    // developer categories holds whatever filter is chosen.
    EXPECT_TRUE(findings(all, all, {}, C::personal, MinimumSize::any, Sort::size, false).empty());
    // The containers come first in the input but second here, so the order is not that of the
    // input. Personal and media are left out as they are from the rows.
    EXPECT_EQ(categories(all), (std::vector<C>{C::aiModels, C::containers}));
    EXPECT_TRUE(findings({}, {}, {}, std::nullopt, MinimumSize::any, Sort::size, true).empty());
    EXPECT_TRUE(categories({}).empty());
}

TEST(DeveloperStorageModel, HiddenRowsUseTheFirstOpportunityOfTheirRule)
{
    const QuickWin first = devWin("npm.cacache", C::packageCaches, {devItem("/h/a", 10)});
    const QuickWin second = devWin("npm.cacache", C::packageCaches, {devItem("/h/b", 20)});
    const QuickWin gone = devWin("gone.rule", C::packageCaches, {});
    const HiddenRecommendation hiddenB{"npm.cacache", "npm cache", devItem("/h/b", 20), choice("npm.cacache")};
    // No opportunity in the inventory has this rule, so there is nothing to attach the hidden item
    // to and it yields no row.
    const HiddenRecommendation orphan{"gone.rule", "x", devItem("/h/x", 5), choice("gone.rule")};
    // This rule is in the inventory, but its category is not a developer one, so the hidden item
    // is dropped as a visible one would be.
    const HiddenRecommendation personal{"personal.downloads", "Downloads", devItem("/h/Downloads", 5),
                                        choice("personal.downloads")};
    const std::vector<QuickWin> inventory{first, second,
                                          devWin("personal.downloads", C::personal, {devItem("/h/Downloads", 5)})};

    // The last argument decides whether hidden rows are shown. While it is false the hidden item
    // is ignored and just /h/a remains.
    EXPECT_EQ(findings(inventory, {first}, {hiddenB}, std::nullopt, MinimumSize::any, Sort::size, false).size(), 1u);
    const auto rows =
        findings(inventory, {first}, {hiddenB, orphan, personal}, std::nullopt, MinimumSize::any, Sort::size, true);
    // Hidden and visible rows are sorted together: 20 bytes for the hidden /h/b come before 10 for
    // the visible /h/a.
    ASSERT_EQ(ids(rows), (QStringList{"npm.cacache|/h/b", "npm.cacache|/h/a"}));
    EXPECT_EQ(rows[0].win.id, first.id) << "the first opportunity of the rule stands for it";
    ASSERT_TRUE(rows[0].hiddenBy);
    EXPECT_FALSE(rows[1].hiddenBy);
    // The category filter applies to hidden rows too. The rule belongs to the package caches, so
    // asking for Python leaves nothing, even with hidden rows shown.
    EXPECT_TRUE(findings(inventory, {}, {hiddenB}, C::python, MinimumSize::any, Sort::size, true).empty());

    // Same id, other hiding choice: unequal.
    DeveloperFinding a{first, devItem("/h/b", 20), choice("npm.cacache")};
    // The two findings differ in their opportunity and in the id of their hiding choice, while
    // rule and path agree. Copying the choice below removes the one difference that counts.
    DeveloperFinding b{second, devItem("/h/b", 20), choice("npm.cacache")};
    EXPECT_EQ(a.id(), b.id());
    EXPECT_FALSE(a == b);
    b.hiddenBy = a.hiddenBy;
    EXPECT_TRUE(a == b) << "the rest of the opportunity takes no part";
}

TEST(DeveloperStorageModel, SortOrdersAreStrictAndEndAtTheKey)
{
    // These two opportunities share path, size and owner and differ in the rule alone, so the key
    // is the last thing left to order them.
    const QuickWin codex = devWin("ai.codex", C::aiAgents, {devItem("/c/s", 100)}, "Codex CLI");
    const QuickWin logs = devWin("ai.codexSQLiteLogs", C::aiAgents, {devItem("/c/s", 100)}, "Codex CLI");
    // The smaller folder is listed first on purpose, since a sort that kept the input order would
    // then put /p/z ahead of /p/a.
    const QuickWin nodeA = devWin("node.nodeModules", C::dependencies,
                               {devItem("/p/z/node_modules", 5), devItem("/p/a/node_modules", 900)}, "npm");
    const QuickWin item10 = devWin("x.ten", C::packageCaches, {devItem("/q/item10", 1)}, "beta");
    const QuickWin item9 = devWin("x.nine", C::packageCaches, {devItem("/q/Item9", 2)}, "Beta");
    const std::vector<QuickWin> all{codex, logs, nodeA, item10, item9};

    // Size: equal sizes by key ("S" before "|").
    EXPECT_EQ(ids(findings(all, all, {}, std::nullopt, MinimumSize::any, Sort::size, false)).mid(0, 3),
              (QStringList{"node.nodeModules|/p/a/node_modules", "ai.codexSQLiteLogs|/c/s", "ai.codex|/c/s"}));
    // Name: case-insensitive with numbers by value; same names by key, never by size.
    EXPECT_EQ(ids(findings(all, all, {}, std::nullopt, MinimumSize::any, Sort::name, false)),
              (QStringList{"x.nine|/q/Item9", "x.ten|/q/item10", "node.nodeModules|/p/a/node_modules",
                           "node.nodeModules|/p/z/node_modules", "ai.codexSQLiteLogs|/c/s", "ai.codex|/c/s"}));
    // Owner: "beta" and "Beta" collate the same but are told apart by their
    // text, so the order is strict; within an owner largest first.
    const auto byOwner = ids(findings(all, all, {}, std::nullopt, MinimumSize::any, Sort::owner, false));
    EXPECT_EQ(byOwner, (QStringList{"x.nine|/q/Item9", "x.ten|/q/item10", "ai.codexSQLiteLogs|/c/s", "ai.codex|/c/s",
                                    "node.nodeModules|/p/a/node_modules", "node.nodeModules|/p/z/node_modules"}));
    // Reversing the input exposes ties that a comparison leaves open, because tied rows could then
    // come out in another order.
    std::vector<QuickWin> reversed(all.rbegin(), all.rend());
    EXPECT_EQ(ids(findings(reversed, reversed, {}, std::nullopt, MinimumSize::any, Sort::owner, false)), byOwner)
        << "the order does not depend on the input order";
}

TEST(DeveloperStorageModel, CoverageLineOfASavedSummaryScan)
{
    // Month names, the AM/PM clock and the comma in 1,234 depend on the default locale, so it is
    // pinned before any text is built.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ScanResult scan;
    scan.root = DiskNode::create({.id = QUuid::createUuid(), .path = "/home/ada", .name = "ada", .isDirectory = true,
                                  .logicalSize = 1, .allocatedSize = 1, .fileCount = 1});
    // The times are given as local time and shown as local time, so the expected text holds in any
    // time zone.
    scan.finishedAt = QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::LocalTime);
    scan.summaryOnly = true;
    scan.skippedCount = 1234;
    const QDateTime saved(QDate(2026, 3, 5), QTime(9, 0), Qt::LocalTime);
    EXPECT_EQ(coverageText(scan, saved),
              "Scan of ada · Mar 4, 2026, 10:00 AM · saved results from Mar 5, 2026; files may have changed · from "
              "loaded items only · low-storage summary: deep items may be missing · 1,234 locations could not be "
              "read · sizes are measured allocation, not promised savings, and categories can overlap");
    // An index path swaps the "loaded items only" wording for "every indexed item". The summary,
    // skipped and saved parts disappear entirely when they do not apply, instead of showing a
    // zero.
    scan.indexPath = "/i";
    scan.summaryOnly = false;
    scan.skippedCount = 0;
    EXPECT_EQ(coverageText(scan, std::nullopt),
              "Scan of ada · Mar 4, 2026, 10:00 AM · across every indexed item · sizes are measured allocation, not "
              "promised savings, and categories can overlap");
    // The default locale is shared by the whole process, so it must not stay on US English for the
    // tests that run afterwards.
    QLocale::setDefault(QLocale::c());
}

TEST(DeveloperStorageModel, PagingAndHiddenLabels)
{
    EXPECT_EQ(countText(450), "450 findings");
    EXPECT_EQ(countText(1), "1 finding");
    // One step reveals at most 200 more rows: of 450 with 200 shown, 250 remain and 200 are
    // offered. With 400 shown the remaining 50 are offered, and with all shown none.
    EXPECT_EQ(moreCount(450, 200), 200);
    EXPECT_EQ(moreCount(450, 400), 50);
    EXPECT_EQ(moreCount(450, 450), 0);
    RecommendationPreference p = choice("r");
    p.scope = RecommendationPreference::Scope::category;
    EXPECT_EQ(hiddenLabel(p), "Category ignored");
    EXPECT_EQ(hiddenStatus(p), "This category is ignored");
    p.scope = RecommendationPreference::Scope::item;
    EXPECT_EQ(hiddenLabel(p), "Ignored");
    EXPECT_EQ(hiddenStatus(p), "This item is ignored");
    // An end date takes precedence over the scope in both texts. Just the prefix is compared,
    // because the date after it changes with the clock.
    p.until = QDateTime::currentDateTime();
    EXPECT_TRUE(hiddenLabel(p).startsWith("Snoozed until "));
    EXPECT_EQ(hiddenStatus(p), hiddenLabel(p));
}
