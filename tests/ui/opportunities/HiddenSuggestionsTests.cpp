// The hidden-suggestions sheet, the review guide's recipe block and the
// Explore strip fed by the model.

#include "core/opportunities/RecommendationVisibilityStore.hpp"
#include "core/state/AppState.hpp"
#include "ui/developer/RepositoryEvidenceView.hpp"
#include "ui/explore/ReviewOpportunitiesStrip.hpp"
#include "ui/opportunities/RecommendationManagerView.hpp"
#include "ui/shell/ReviewGuidePopover.hpp"

#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

namespace {

// The name is the last component of the path, so "/h/.npm/_cacache" gives "_cacache"; both size
// fields are a flat 1000, which keeps the sums in the tests easy to follow.
QuickWinItem item(const QString& path)
{
    return QuickWinItem{path, path.section('/', -1), 1000, 1000, false, 1, std::nullopt};
}

// Builds one opportunity with an item per path. `items` and `paths` are filled in the same order,
// and the size grows by 1000 for each path, so two paths give size 2000 and itemCount 2. Each call
// draws a new id, so two calls with the same arguments are still different opportunities.
QuickWin win(const QString& rule, const QString& title, const QStringList& paths,
             CleanupConsequence consequence = CleanupConsequence::rebuildableCache)
{
    QuickWin w;
    w.id = QUuid::createUuid();
    w.ruleID = rule;
    w.title = title;
    w.consequence = consequence;
    for (const QString& path : paths) {
        w.items.push_back(item(path));
        w.paths << path;
        w.size += 1000;
    }
    w.itemCount = paths.size();
    return w;
}

// Walks the whole tree below `root`, at any depth. Visibility is not looked at, so a text in the
// result was set on some label but need not be on screen.
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

// An AppState over a store in a directory of its own, with a clock the test moves by hand. `dir`
// and `now` are declared before `state` so that they outlive it. The clock captures `this`, so a
// Model has to stay where it was built.
struct Model {
    QTemporaryDir dir;
    // 2027-01-15 08:00 UTC. Time stands still until a test changes this field.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    std::unique_ptr<AppState> state;
    explicit Model(RecommendationVisibilityStore::Reader read = {})
    {
        // The clock reads `now` at each call, so a test that moves `now` changes the time for a
        // store that already exists.
        state = std::make_unique<AppState>(std::make_unique<RecommendationVisibilityStore>(
            dir.path(), [this] { return now; }, RecommendationVisibilityStore::Writer{}, read));
        // The paths in these tests, such as "/h/.npm/_cacache", are made up, so every identity is
        // reported as unavailable instead of being read from the disk.
        state->services().identityReader = [](const QString&) { return std::nullopt; };
    }
};

} // namespace

// One preference is changed step by step, so each expectation depends on the fields left by the
// steps before it.
TEST(HiddenSuggestionsSheet, DescribesChoices)
{
    RecommendationPreference p;
    p.ruleID = "gradle.caches";
    p.scope = RecommendationPreference::Scope::category;
    p.volumeUUID = "V";
    EXPECT_EQ(RecommendationManagerView::describe(p),
              "Whole category, one volume · ignored until restored · rule gradle.caches");
    p.volumeUUID.reset();
    EXPECT_TRUE(RecommendationManagerView::describe(p).startsWith("Whole category, every volume · "));
    // The volume was reset above, so this is an item with a path but no volume, which is worded as
    // having no identity. Setting the volume again below turns it into "This item".
    p.scope = RecommendationPreference::Scope::item;
    p.path = "/h/x";
    EXPECT_TRUE(RecommendationManagerView::describe(p).startsWith("This path (identity unavailable when hidden) · "));
    p.volumeUUID = "V";
    // Given in local time because the text names a local date; a UTC time could fall on another
    // day in some zones. The check stops after the year, so the format of the clock time is left
    // open.
    p.until = QDateTime(QDate(2027, 1, 5), QTime(9, 30), Qt::LocalTime);
    const QString snoozed = RecommendationManagerView::describe(p);
    EXPECT_TRUE(snoozed.startsWith("This item · snoozed until Jan 5, 2027, ")) << snoozed.toStdString();
    EXPECT_TRUE(snoozed.endsWith(" · rule gradle.caches")) << snoozed.toStdString();
}

// Follows choices from the store through the analyses to the sheet. The store answers at once,
// while the hidden list is worked out later, hence the waits before the footer is read.
TEST(HiddenSuggestionsSheet, ListsChoicesRestoresAndResets)
{
    Model m;
    AppState& state = *m.state;
    // Three items in two opportunities: two npm paths and one Gradle path.
    state.setQuickWins({win("npm.cacache", "npm cache", {"/h/.npm/_cacache", "/h2/.npm/_cacache"}),
                        win("gradle.caches", "Gradle cache", {"/h/.gradle/caches"})});
    RecommendationManagerView sheet(state);
    EXPECT_TRUE(sheet.showsEmptyText());
    EXPECT_FALSE(sheet.resetButton()->isEnabled());
    EXPECT_EQ(sheet.footerText(), "0 hidden in the current scan");

    auto& store = state.recommendations();
    ASSERT_TRUE(store.hideCategory("npm.cacache", "npm cache", std::nullopt, std::nullopt));
    // A second between the choices gives each its own time, so the newest-first order has one
    // answer.
    m.now = m.now.addSecs(1);
    // Snoozed for a day. The clock moves just one more second in this test, so the snooze does not
    // run out.
    ASSERT_TRUE(store.hideItem(item("/h/.gradle/caches"), "gradle.caches", m.now.addSecs(86400), std::nullopt));
    m.now = m.now.addSecs(1);
    ASSERT_TRUE(store.hideCategory("other.rule", "Other", QString("V"), std::nullopt));
    // The npm category hides two items, the Gradle choice one, and "other.rule" matches nothing in
    // the list: 2 + 1 + 0 = 3. The sheet also has three rows, but those count choices, not items.
    ASSERT_TRUE(waitUntil([&] { return state.analyses().hiddenRecommendations().size() == 3; }));
    QApplication::processEvents();
    // One row per choice (newest first), the footer counts hidden items.
    EXPECT_FALSE(sheet.showsEmptyText());
    ASSERT_EQ(sheet.showAgainButtons().size(), 3);
    EXPECT_EQ(sheet.footerText(), "3 hidden in the current scan");
    const QStringList texts = labelTexts(&sheet);
    EXPECT_TRUE(texts.contains("/h/.gradle/caches")) << "an item row shows its path";
    EXPECT_TRUE(sheet.resetButton()->isEnabled());

    // Show Again on the first row (the newest: "other.rule") removes only it.
    sheet.showAgainButtons().front()->click();
    // The rows are fetched again after the events have run, as the list from before the click
    // still describes three choices.
    QApplication::processEvents();
    ASSERT_EQ(sheet.showAgainButtons().size(), 2);
    EXPECT_EQ(store.preferences().size(), 2);

    // Cancelled reset keeps everything; a confirmed one clears the list.
    sheet.confirmReset = [](QWidget*) { return false; };
    // The replaced `confirmReset` answers in place of the user, so the click runs the sheet's own
    // handler without waiting for a dialog.
    sheet.resetButton()->click();
    EXPECT_EQ(store.preferences().size(), 2);
    sheet.confirmReset = [](QWidget*) { return true; };
    sheet.resetButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(store.preferences().isEmpty());
    EXPECT_TRUE(sheet.showsEmptyText());
    ASSERT_TRUE(waitUntil([&] { return state.analyses().hiddenRecommendations().empty(); }));
    QApplication::processEvents();
    EXPECT_EQ(sheet.footerText(), "0 hidden in the current scan");
}

// A file of a newer version is still listed, but nothing in it can be changed from the sheet.
TEST(HiddenSuggestionsSheet, AReadOnlyStoreDisablesEveryChange)
{
    QTemporaryDir dir;
    const QByteArray newer = "{\"version\":2,\"preferences\":[{\"created\":900000000,\"id\":\"0E1B2C3D-0000-4000-8000-"
                             "00000000ABCD\",\"label\":\"Gradle cache\",\"ruleID\":\"gradle.caches\",\"scope\":"
                             "\"category\"}]}";
    // The file has to exist before the store is made, since the sheet is checked right away with
    // no wait. Model would build its store too early for this.
    ASSERT_TRUE(qvtest::writeFile(dir.filePath("RecommendationPreferences.json"), newer));
    AppState state(std::make_unique<RecommendationVisibilityStore>(dir.path()));
    RecommendationManagerView sheet(state);
    ASSERT_EQ(sheet.showAgainButtons().size(), 1);
    EXPECT_FALSE(sheet.showAgainButtons().front()->isEnabled());
    EXPECT_FALSE(sheet.resetButton()->isEnabled());
    // Closing the sheet changes nothing in the store, so Done stays available.
    EXPECT_TRUE(sheet.doneButton()->isEnabled());
    EXPECT_EQ(sheet.errorText(), RecommendationVisibilityStore::kNewerVersionMessage);
}

// The guide picks its content by the rule of the opportunity: the first one has a recipe and
// evidence, the second has neither.
TEST(ReviewGuide, ShowsTheRecipeAndRepositoryEvidenceOfItsRule)
{
    const QuickWin node = win("node.nodeModules", "node_modules", {"/nowhere/p/node_modules"},
                              CleanupConsequence::uniqueArtifact);
    ReviewGuidePopover guide(node, nullptr);
    QStringList texts = labelTexts(&guide);
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Review guide · Node.js package tools")));
    EXPECT_TRUE(texts.contains("Before you start"));
    EXPECT_TRUE(texts.contains("Afterwards"));
    auto* evidence = guide.findChild<RepositoryEvidenceView*>();
    ASSERT_TRUE(evidence);
    // The evidence is gathered in the background; before this wait ends the observations may be
    // incomplete.
    ASSERT_TRUE(waitUntil([&] { return !evidence->isChecking(); }));
    // The folder examined is the parent of node_modules. It does not exist here, so each of the
    // three findings reports something missing.
    EXPECT_EQ(evidence->observations(),
              QStringList{"/nowhere/p\nManifest: missing or unreadable; lockfile: not found; Git metadata: not found"});

    // A rule without a guide shows neither the block nor the evidence.
    ReviewGuidePopover downloads(win("personal.downloads", "Downloads", {"/h/Downloads"}), nullptr);
    // findChild also finds hidden widgets, so null means the block was never created, not just
    // that it is out of sight.
    EXPECT_FALSE(downloads.findChild<QWidget*>("reviewGuideRecipe"));
    EXPECT_FALSE(downloads.findChild<RepositoryEvidenceView*>());
}

// Drives the strip from no opportunities to cards and then to all hidden, with each change
// arriving through the `changed` signal connected below.
TEST(OpportunitiesStrip, FollowsTheModelsVisibleAndHiddenLists)
{
    Model m;
    AppState& state = *m.state;
    ReviewOpportunitiesStrip strip(state);
    // What the strip shows is the analyses' (the Explore screen adds the scan).
    QObject::connect(&state.analyses(), &ScanAnalyses::changed, &strip, &ReviewOpportunitiesStrip::refresh);
    using S = ExploreRules::StripState;
    EXPECT_EQ(strip.shownState(), S::none);

    const QuickWin npm = win("npm.cacache", "npm cache", {"/h/.npm/_cacache"});
    // Lies inside the npm cache path above, so three opportunities make two cards.
    const QuickWin inside = win("npm.npx", "npx cache", {"/h/.npm/_cacache/x"});
    state.setQuickWins({npm, inside, win("gradle.caches", "Gradle cache", {"/h/.gradle/caches"})});
    EXPECT_EQ(strip.shownState(), S::cards);
    EXPECT_EQ(strip.cardCount(), 2) << "the overlapping opportunity gets no card";

    // Inspect opens the review guide through the model.
    QPushButton* inspect = nullptr;
    for (QPushButton* b : strip.findChildren<QPushButton*>()) {
        // The strip itself is never shown, so isVisible would be false for every button;
        // isVisibleTo asks whether the button would appear if the strip did.
        if (b->text() == "Inspect opportunity" && b->isVisibleTo(&strip)) {
            inspect = b;
        }
    }
    ASSERT_TRUE(inspect);
    inspect->click();
    ASSERT_TRUE(state.analyses().reviewingOpportunity());

    // Hiding everything: the all-hidden text and the hidden row.
    ASSERT_TRUE(state.recommendations().hideCategory("npm.cacache", "npm cache", std::nullopt, std::nullopt));
    // This one has no card but still counts as a visible opportunity, so it must be hidden too
    // before the strip can report that all are hidden. With one item each, the three rules give
    // the count of 3.
    ASSERT_TRUE(state.recommendations().hideCategory("npm.npx", "npx cache", std::nullopt, std::nullopt));
    ASSERT_TRUE(state.recommendations().hideCategory("gradle.caches", "Gradle cache", std::nullopt, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return strip.shownState() == S::allHidden; }));
    EXPECT_EQ(strip.hiddenRowText(), "3 hidden suggestions");
    EXPECT_TRUE(labelTexts(&strip).contains("3 hidden suggestions")) << "the row shows the new count, not the old";
}

// A scanned home whose desktop names its download folder "Descargas": the
// strip offers that folder (read back from the scan index), and the English
// folder beside it is no download folder.
TEST(OpportunitiesStrip, OffersTheDownloadFolderTheDesktopNames)
{
    const QString home = QDir::homePath();
    // The folder names are read from XDG_CONFIG_HOME when it is set and from ~/.config otherwise,
    // so the file is written to the same place.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", home + "/.config");
    // The bytes c3 ba are "ú" in UTF-8. The second escape ends at the "s", which is not a hex
    // digit.
    ASSERT_TRUE(qvtest::writeFile(config + "/user-dirs.dirs",
                                  "XDG_DOWNLOAD_DIR=\"$HOME/Descargas\"\nXDG_MUSIC_DIR=\"$HOME/M\xc3\xbasica\"\n"));
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/old.iso", QByteArray(8192, 't')));
    ASSERT_TRUE(qvtest::writeFile(home + "/Descargas/instalador.bin", QByteArray(300000, 'd')));
    // The English folder has content as well, so being empty cannot be why it is not offered.
    ASSERT_TRUE(qvtest::writeFile(home + "/Downloads/old.bin", QByteArray(100000, 'o')));

    Model m;
    AppState& state = *m.state;
    ReviewOpportunitiesStrip strip(state);
    QObject::connect(&state.analyses(), &ScanAnalyses::changed, &strip, &ReviewOpportunitiesStrip::refresh);
    state.startScan(home);
    // A finished scan is not enough: the folder is read back from the index, then discovery has to
    // end and the strip has to be refreshed. The scan is tested first because the index path is
    // read through it.
    ASSERT_TRUE(waitUntil([&] {
        return state.session().scan() && state.session().scan()->indexPath && !state.analyses().isDiscoveringOpportunities()
               && strip.shownState() == ExploreRules::StripState::cards;
    }, 60000)) << state.session().scanError().value_or("").toStdString();

    EXPECT_EQ(strip.cardCount(), 1);
    QStringList titles;
    for (const QLabel* label : strip.findChildren<QLabel*>("opportunityTitle")) {
        titles << label->text();
    }
    // The title is "Downloads" although the folder is "Descargas", so it cannot tell the two
    // folders apart; the path checked at the end does.
    EXPECT_EQ(titles, QStringList{"Downloads"});
    QPushButton* inspect = nullptr;
    for (QPushButton* b : strip.findChildren<QPushButton*>()) {
        if (b->text() == "Inspect opportunity") {
            inspect = b;
        }
    }
    ASSERT_TRUE(inspect);
    inspect->click();
    ASSERT_TRUE(state.analyses().reviewingOpportunity());
    EXPECT_EQ(state.analyses().reviewingOpportunity()->ruleID, "personal.downloads");
    EXPECT_EQ(state.analyses().reviewingOpportunity()->paths, QStringList{home + "/Descargas"});
}
