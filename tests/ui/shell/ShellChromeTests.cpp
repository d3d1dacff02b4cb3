// The sidebar, top bar, home screen and review guide against a model the
// test sets up.

#include "ui/theme/Labels.hpp"
#include "ui/shell/HomeView.hpp"
#include "ui/shell/ReviewGuidePopover.hpp"
#include "ui/shell/Sidebar.hpp"
#include "ui/shell/TopBar.hpp"

#include "ShellFixture.hpp"

#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/Formatters.hpp"
#include "ui/theme/DonutMeter.hpp"
#include "ui/theme/IconChipButton.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/SampleOpportunity.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Drives real chrome widgets against a model held in memory and reads the result back by looking
// child widgets up by object name. The sidebar tests change the model, call rebuild() and then
// look widgets up again, while the top bar is expected to follow the model without a rebuild. The
// review guide tests replace the model with a cleanup queue over temporary folders. A missing
// label or row reads as "<absent>", so a table of cases can state absence as an ordinary expected
// value.
QString labelText(QWidget* root, const QString& name)
{
    auto* label = root->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<absent>");
}

// Looks up in two steps, because the value label is found by the plain name "value" and only its
// row tells one figure from another. The label must match the row's name exactly, including the
// asterisk in "Available*". The root must not be null, since it is dereferenced at once.
QString rowValue(QWidget* root, const QString& label)
{
    QWidget* row = root->findChild<QWidget*>(QStringLiteral("storageRow.") + label);
    return row ? labelText(row, QStringLiteral("value")) : QStringLiteral("<absent>");
}

// Turns the optional into a list of one volume or none. The lambda holds its own copy, so it does
// not depend on this function's parameter staying alive.
void setVolume(AppState& state, std::optional<VolumeInfo> volume)
{
    qvtest::readVolumes(state, [volume] {
        return volume ? std::vector<VolumeInfo>{*volume} : std::vector<VolumeInfo>{};
    });
}

// Only the figures vary between cases; identity and path stay fixed. Blocks reserved for root are
// not a parameter, so a case that needs them sets the field on the returned value.
VolumeInfo volume(qint64 capacity, qint64 free, std::optional<qint64> available, bool measured)
{
    VolumeInfo v;
    v.id = QStringLiteral("disk");
    v.name = QStringLiteral("System Disk");
    v.path = QStringLiteral("/");
    v.capacity = capacity;
    v.free = free;
    v.availableForImportantUsage = available;
    v.measurementAvailable = measured;
    v.isInternal = true;
    return v;
}

TEST(SidebarTest, DiskStorageRingAndRowsFollowTheVolumeReading)
{
    qvtest::ShellModel model;
    Sidebar sidebar(*model.state);
    // A fraction of -1 marks a case where no meter may be drawn, and the test compares the meter's
    // presence with fraction >= 0. Zero is a real reading: the meter is there but empty.
    struct Case {
        const char* name;
        std::optional<VolumeInfo> volume;
        QString header;
        QString message;           // "<absent>" when the figures show
        double fraction;
        QString used;
        QString available;
    };
    // Used is capacity less free less reserved: 500 - 125 = 375 GB, and 375 / 500 gives 0.75. With
    // 100 free and 25 reserved the answer is again 375, so both cases share the same ring. Free
    // above capacity, 100 - 400, must come out as 0 and not as -300. A failed reading keeps the
    // volume's name in the header but swaps the figures for a message.
    const Case cases[] = {
        {"three quarters used", volume(500'000'000'000, 125'000'000'000, std::nullopt, true), "System Disk", "<absent>",
         0.75, ByteFormat::string(375'000'000'000), "<absent>"},
        {"blocks reserved for root are neither used nor free",
         [] {
             VolumeInfo v = volume(500'000'000'000, 100'000'000'000, std::nullopt, true);
             // Without this the used figure would be 400 GB and the fraction 0.8, so the case
             // fails if reserved blocks are counted as used.
             v.reserved = 25'000'000'000;
             return v;
         }(),
         "System Disk", "<absent>", 0.75, ByteFormat::string(375'000'000'000), "<absent>"},
        {"no capacity", volume(0, 0, std::nullopt, true), "System Disk", "<absent>", 0.0, ByteFormat::string(0),
         "<absent>"},
        {"free above capacity", volume(100, 400, 7'000, true), "System Disk", "<absent>", 0.0, ByteFormat::string(0),
         ByteFormat::string(7'000)},
        {"reading failed", volume(500, 100, std::nullopt, false), "System Disk", "Storage measurement unavailable", -1,
         "<absent>", "<absent>"},
        {"no volume", std::nullopt, "—", "No volume detected", -1, "<absent>", "<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setVolume(*model.state, c.volume);
        sidebar.rebuild();
        // Looked up afresh after each rebuild, so no pointer is carried over from the previous
        // case.
        QWidget* section = sidebar.content()->findChild<QWidget*>(QStringLiteral("storageSection"));
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(labelText(section, "storageVolumeName"), c.header);
        EXPECT_EQ(labelText(section, "storageMessage"), c.message);
        auto* meter = section->findChild<DonutMeter*>();
        EXPECT_EQ(meter != nullptr, c.fraction >= 0);
        if (meter) {
            EXPECT_DOUBLE_EQ(meter->fraction(), c.fraction);
            EXPECT_EQ(rowValue(section, "Total"), ByteFormat::string(c.volume->capacity));
            EXPECT_EQ(rowValue(section, "Free"), ByteFormat::string(c.volume->free));
            EXPECT_TRUE(labelText(section, "storageNote").contains("the blocks reserved for root are neither used "
                                                                   "nor free"))
                << "the note says what Used is: " << labelText(section, "storageNote").toStdString();
        }
        // Checked outside the meter branch, so the cases that show only a message also prove that
        // these rows are gone.
        EXPECT_EQ(rowValue(section, "Used"), c.used);
        EXPECT_EQ(rowValue(section, "Available*"), c.available);
    }
}

// Writes a separator as "-", so a comparison covers grouping and order as well as the texts.
// Positions in this list equal positions in menu.actions().
QStringList menuEntries(QMenu& menu)
{
    QStringList entries;
    for (QAction* action : menu.actions()) {
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return entries;
}

// Follows one entry with saved results and one without through row names, menus, clicking,
// deletion and removal. The three callbacks stand in for the store of saved scans, so the test
// decides what exists.
TEST(SidebarTest, RecentRowsAndMenusFollowTheSavedScans)
{
    qvtest::ShellModel model;
    model.state->recents().record("/data/plain", "plain");
    model.state->recents().record("/data/saved", "saved");
    Sidebar sidebar(*model.state);
    // Serves two purposes: it records the deleted ids, and once it is not empty the lookup below
    // stops finding the saved scan.
    std::vector<qint64> deleted;
    std::vector<qint64> reopened;
    sidebar.savedScanLookup = [&deleted](const QString& path) -> std::optional<PersistedScan> {
        if (path != "/data/saved" || !deleted.empty()) {
            return std::nullopt;
        }
        PersistedScan scan;
        scan.id = 42;
        scan.rootPath = path;
        return scan;
    };
    sidebar.deleteSavedScan = [&deleted](const PersistedScan& scan) { deleted.push_back(scan.id); };
    sidebar.reopenSavedScan = [&reopened](const PersistedScan& scan) { reopened.push_back(scan.id); };
    sidebar.rebuild();

    // Taken by value, because both entries are removed from the list later while these are still
    // in use. The newest entry comes first, so the path recorded last is at index 0.
    const RecentScan saved = model.state->recents().items().at(0);
    const RecentScan plain = model.state->recents().items().at(1);
    ASSERT_EQ(saved.path, "/data/saved");

    auto withSaved = sidebar.recentMenu(saved);
    // The separator is an action too, so "Delete Saved Results" sits at index 3 and is triggered
    // through that index further down.
    EXPECT_EQ(menuEntries(*withSaved), (QStringList{"Open Saved Results", "Rescan Now", "-", "Delete Saved Results",
                                                    "Remove from Recent"}));
    auto withoutSaved = sidebar.recentMenu(plain);
    EXPECT_EQ(menuEntries(*withoutSaved), (QStringList{"Rescan Now", "Remove from Recent"}));

    auto* savedRow = sidebar.content()->findChild<QAbstractButton*>("recent:/data/saved");
    auto* plainRow = sidebar.content()->findChild<QAbstractButton*>("recent:/data/plain");
    ASSERT_TRUE(savedRow && plainRow);
    EXPECT_EQ(savedRow->accessibleName(), "Open saved scan for saved");
    EXPECT_EQ(plainRow->accessibleName(), "Rescan plain");
    savedRow->click();
    // The id 42 can only have come from the lookup, so the click reopened the saved scan that was
    // found for this path.
    EXPECT_EQ(reopened, std::vector<qint64>{42});

    // Deleting the saved results keeps the entry; it then rescans.
    withSaved->actions().at(3)->trigger();
    EXPECT_EQ(deleted, std::vector<qint64>{42});
    // The row's name was set while saved results still existed; rebuilding makes the sidebar ask
    // the lookup again.
    sidebar.rebuild();
    savedRow = sidebar.content()->findChild<QAbstractButton*>("recent:/data/saved");
    ASSERT_NE(savedRow, nullptr);
    EXPECT_EQ(savedRow->accessibleName(), "Rescan saved");
    auto after = sidebar.recentMenu(saved);
    // With saved results gone the menu shrinks to two entries, which puts "Remove from Recent" at
    // index 1.
    EXPECT_EQ(menuEntries(*after), (QStringList{"Rescan Now", "Remove from Recent"}));

    // Removing every entry removes the section with its heading.
    after->actions().at(1)->trigger();
    withoutSaved->actions().at(1)->trigger();
    EXPECT_TRUE(model.state->recents().items().isEmpty());
    sidebar.rebuild();
    EXPECT_EQ(sidebar.content()->findChild<QAbstractButton*>("recent:/data/plain"), nullptr);
    // Searches label texts instead of an object name. Upper-casing first catches the heading
    // however its letters are cased.
    for (QLabel* label : sidebar.content()->findChildren<QLabel*>()) {
        EXPECT_NE(label->text().toUpper(), "RECENT");
    }
}

// Also checks that the review row stays usable with nothing staged, unlike the export row, which
// needs a scan result.
TEST(SidebarTest, OneNavigationRowIsSelectedAndExportWaitsForAScan)
{
    qvtest::ShellModel model;
    Sidebar sidebar(*model.state);
    model.state->setTab(AppTab::monitor);
    sidebar.rebuild();
    // Counting guards the loop itself: if the monitor tab were not in AppTabs::all, each row could
    // pass its own comparison while nothing was selected.
    int selected = 0;
    for (AppTab tab : AppTabs::all) {
        auto* row = sidebar.content()->findChild<QAbstractButton*>("nav." + AppTabs::rawValue(tab));
        ASSERT_NE(row, nullptr);
        selected += row->isChecked() ? 1 : 0;
        EXPECT_EQ(row->isChecked(), tab == AppTab::monitor);
    }
    EXPECT_EQ(selected, 1);
    auto* review = sidebar.content()->findChild<QAbstractButton*>("reviewQueueRow");
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->accessibleName(), "Review Queue, 0 staged items");
    EXPECT_TRUE(review->isEnabled());

    auto* exportRow = sidebar.content()->findChild<QAbstractButton*>("tool.Export Scan");
    ASSERT_NE(exportRow, nullptr);
    EXPECT_FALSE(exportRow->isEnabled());
    model.state->apply(qvtest::resultFor("/data/project"), false);
    sidebar.rebuild();
    // Fetched again because the earlier pointer predates the rebuild.
    exportRow = sidebar.content()->findChild<QAbstractButton*>("tool.Export Scan");
    EXPECT_TRUE(exportRow->isEnabled());
    // The name is the last part of the scanned root's path, as the fixture's node() sets it.
    EXPECT_EQ(labelText(sidebar.content(), "currentViewName"), "project");
}

// Fills in the owner, item count and category that the summary cases vary, plus a fresh id so that
// two findings of one owner stay distinct.
QuickWin win(const QString& owner, qint64 items, DeveloperCategory category)
{
    QuickWin w;
    w.id = QUuid::createUuid();
    w.owner = owner;
    w.itemCount = items;
    w.category = category;
    return w;
}

// Calls the text function directly, with no model or widget. In the inputs the first flag is false
// only without a scan, the second is true only while finding is under way, and the last is true
// only when suggestions are hidden.
TEST(HomeViewTest, DeveloperSummaryTexts)
{
    using Input = HomeView::SummaryInput;
    const auto xcode = DeveloperCategory::xcode;
    const QString overlap = QStringLiteral(". Categories can overlap, so sizes are not added together.");
    struct Case {
        const char* name;
        Input input;
        QString text;
    };
    // While finding is under way the waiting text wins, even though a finding is already present.
    // In the last case the developer counts add up to 2 + 3 + 1 + 1 + 4 + 1000 = 1011, and the 9
    // personal items are left out. The two Xcode findings give one name. Five owners remain, of
    // which four are named in case-sensitive order, so lower-case "pnpm" sorts last and is
    // dropped.
    const Case cases[] = {
        {"no scan", Input{false, false, false, {}, false},
         "Find package-manager, Python, Android, editor and AI-model storage in a scan, with what each costs to "
         "rebuild."},
        {"still finding", Input{true, true, false, {win("Xcode", 3, xcode)}, false},
         "Finding developer storage in the current scan…"},
        {"none", Input{true, false, false, {win("Photos", 4, DeveloperCategory::media)}, false},
         "No supported developer storage in the current scan."},
        {"none, some hidden", Input{true, false, false, {}, true},
         "All developer suggestions in this scan are hidden by your choices."},
        {"one finding", Input{true, false, false, {win("Xcode", 1, xcode)}, false},
         "1 finding in the current scan from Xcode" + overlap},
        {"five owners",
         Input{true, false, false,
               {win("pnpm", 2, xcode), win("Xcode", 3, xcode), win("Docker", 1, xcode), win("Xcode", 1, xcode),
                win("Android", 4, xcode), win("Python", 1000, xcode), win("Music", 9, DeveloperCategory::personal)},
               false},
         "1011 findings in the current scan from Android, Docker, Python, Xcode" + overlap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HomeView::developerSummary(c.input), c.text);
    }
}

TEST(HomeViewTest, CurrentScanCardFollowsTheModel)
{
    qvtest::ShellModel model;
    HomeView home(*model.state);
    // The absence check has to come before apply(), because it shows that the card appears on
    // account of the result.
    EXPECT_EQ(home.content()->findChild<QWidget*>("currentScanCard"), nullptr);
    auto* grid = home.content()->findChild<QWidget*>("startGrid");
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->isEnabled());

    ScanResult result = qvtest::resultFor("/data/project");
    // Large enough to need digit grouping. The expected text is built with the same default
    // QLocale, so the test does not depend on the machine's region.
    result.filesWalked = 1234567;
    result.summaryOnly = true;
    model.state->apply(result, false);
    home.rebuild();
    ASSERT_NE(home.content()->findChild<QWidget*>("currentScanCard"), nullptr);
    auto* path = home.content()->findChild<WrapAnywhereText*>("currentScanPath");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->text(), "/data/project");
    // 8192 is the size resultFor() gives its root node, while the file count comes from
    // filesWalked and not from the nodes.
    EXPECT_EQ(labelText(home.content(), "currentScanMeasured"),
              ByteFormat::string(8192) + " measured · " + QLocale().toString(qint64(1234567)) + " files");
    auto* button = home.content()->findChild<QPushButton*>("currentScanButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Continue inspecting");
    // The caption is found by its exact text among the labels, so the flag gathers a match from
    // any of them.
    bool summaryCaption = false;
    for (QLabel* label : home.content()->findChildren<QLabel*>()) {
        summaryCaption |= label->text() == "Low-storage summary · not saved automatically";
    }
    EXPECT_TRUE(summaryCaption);
    button->click();
    EXPECT_EQ(model.state->shell().tab(), AppTab::scan);
}

// The path holds 6 + 200 + 4 = 210 characters with an unbroken run of 200, so wrapping at
// separators alone could not make it fit.
TEST(HomeViewTest, ALongPathWrapsInsideTheWindow)
{
    qvtest::ShellModel model;
    const QString longPath = "/data/" + QString(200, QLatin1Char('n')) + "/end";
    model.state->apply(qvtest::resultFor(longPath), false);
    // The widths come to 804 and 1060.
    for (int width : {1024 - 220, 1280 - 220}) {
        // A new view for each width keeps the layout of the first pass from influencing the
        // second.
        HomeView home(*model.state);
        home.resize(width, 560);
        home.show();
        // Layout happens through posted events, so geometry read before this could be stale.
        QApplication::processEvents();
        EXPECT_LE(home.content()->width(), width) << width;
        // A minimum wider than the view would force the window to grow, even if the content
        // happened to fit at this moment.
        EXPECT_LE(home.minimumSizeHint().width(), width) << width;
        auto* path = home.content()->findChild<WrapAnywhereText*>("currentScanPath");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->text(), longPath);
        // Whole: wrapped onto lines that all fit the card, none scrolled away.
        EXPECT_LE(path->mapTo(&home, QPoint(path->width(), 0)).x(), width) << width;
        EXPECT_GE(path->height(), path->heightForWidth(path->width())) << width;
        // Taller than two lines shows that the text really wrapped; a single clipped line would
        // satisfy the width checks.
        EXPECT_GT(path->height(), 2 * QFontMetrics(path->font()).height()) << width;
        // Neither the scan card nor the start-scan cards reach past the window's edge.
        for (const char* name : {"currentScanCard", "startGrid", "developerCard"}) {
            auto* part = home.content()->findChild<QWidget*>(name);
            ASSERT_NE(part, nullptr) << name;
            // Maps each part's right edge into the view's own coordinates, since a child's x
            // position is relative to its parent.
            EXPECT_LE(part->mapTo(&home, QPoint(part->width(), 0)).x(), width) << name << " at " << width;
        }
    }
}

// Runs as one sequence on one bar, and later steps build on earlier ones: the history steps leave
// the forward arrow enabled, which the drawing check at the end relies on.
TEST(TopBarTest, ControlsPerTab)
{
    qvtest::ShellModel model;
    AppState& state = *model.state;
    TopBar bar(state);
    bar.resize(1000, TopBar::kHeight);
    // isVisible() is false for children of a window that has not been shown, so the visibility
    // checks need this.
    bar.show();
    // Compares with the number itself, so a change to kHeight is noticed here.
    EXPECT_EQ(bar.height(), 52);

    for (AppTab tab : AppTabs::all) {
        SCOPED_TRACE(AppTabs::rawValue(tab).toStdString());
        state.setTab(tab);
        const bool inspecting = tab == AppTab::scan;
        EXPECT_TRUE(bar.homeButton()->isVisible());
        EXPECT_TRUE(bar.reviewButton()->isVisible());
        EXPECT_TRUE(bar.settingsButton()->isVisible());
        EXPECT_EQ(bar.homeButton()->isChecked(), tab == AppTab::home);
        EXPECT_EQ(bar.breadcrumb()->isVisible(), inspecting);
        EXPECT_EQ(bar.nameFilter()->isVisible(), inspecting);
        EXPECT_EQ(bar.inspectorSwitch()->isVisible(), inspecting);
    }

    // Inspect without a result: both history buttons off, no name.
    state.setTab(AppTab::scan);
    // With no folder visited yet there is nothing to go back or forward to.
    EXPECT_FALSE(bar.backButton()->isEnabled());
    EXPECT_FALSE(bar.forwardButton()->isEnabled());
    EXPECT_EQ(bar.folderName()->text(), "");

    // The filter edits the model; the clear button comes and goes with text.
    QLineEdit* field = bar.nameFilter()->field();
    EXPECT_EQ(field->placeholderText(), "Filter by name…");
    EXPECT_FALSE(bar.nameFilter()->clearButton()->isVisible());
    // Sends real key events, because QLineEdit::setText() does not emit textEdited() and so would
    // not act like typing.
    QTest::keyClicks(field, "c");
    EXPECT_EQ(state.navigation().searchQuery(), "c");
    EXPECT_TRUE(bar.nameFilter()->clearButton()->isVisible());
    bar.nameFilter()->clearButton()->click();
    EXPECT_EQ(state.navigation().searchQuery(), "");
    EXPECT_FALSE(bar.nameFilter()->clearButton()->isVisible());

    // The inspector switch reads what one click will do.
    qvtest::writable(state).shell().setInspectorVisible(false);
    // An unfilled switch means the inspector is hidden, and its text then offers to show it. After
    // the click both the fill and the wording turn round.
    EXPECT_FALSE(bar.inspectorSwitch()->filled());
    EXPECT_EQ(bar.inspectorSwitch()->toolTip(), "Show evidence inspector");
    bar.inspectorSwitch()->click();
    EXPECT_TRUE(state.shell().inspectorVisible());
    EXPECT_TRUE(bar.inspectorSwitch()->filled());
    EXPECT_EQ(bar.inspectorSwitch()->accessibleName(), "Hide evidence inspector");

    // A result names its root; leaving a folder enables back.
    model.state->apply(qvtest::resultFor("/data/project"), false);
    EXPECT_EQ(bar.folderName()->text(), "project");
    // Index 1 is "b", the child that resultFor() builds as a folder; index 0 is the plain file
    // "a.bin".
    const DiskNodePtr child = state.session().scan()->root->children.at(1);
    state.navigate(child, true);
    // Polls for the new name instead of assuming that it changes within the call. The assertion
    // stops the test here, since the back button means nothing until the move has happened.
    ASSERT_TRUE(qvtest::waitUntil([&] { return bar.folderName()->text() == "b"; }));
    EXPECT_TRUE(bar.backButton()->isEnabled());
    bar.backButton()->click();
    ASSERT_TRUE(qvtest::waitUntil([&] { return bar.folderName()->text() == "project"; }));
    EXPECT_TRUE(bar.forwardButton()->isEnabled());

    // The disabled arrow is drawn fainter than the enabled one: the strongest
    // contrast of its pixels against the corner's background.
    auto strongestContrast = [&] {
        // Draws the button as it looks now, so the same lambda measures both states. The corner
        // pixel serves as background, which holds as long as the arrow does not reach it.
        const QImage image = bar.forwardButton()->grab().toImage();
        const int background = qGray(image.pixel(0, 0));
        int strongest = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                strongest = qMax(strongest, qAbs(qGray(image.pixel(x, y)) - background));
            }
        }
        return strongest;
    };
    // Must be measured before the button is disabled below.
    const int enabled = strongestContrast();
    bar.forwardButton()->setEnabled(false);
    // The disabled arrow must have less than half the contrast: if the enabled one reaches 120, 59
    // passes and 60 does not. A blank enabled button fails too, as 0 is not less than 0.
    EXPECT_LT(strongestContrast() * 2, enabled);
}

// Gives each test its own queue and folders. The queue is declared last, so it is destroyed before
// the temporary folders it works with are deleted.
class ReviewGuideTest : public ::testing::Test {
protected:
    QTemporaryDir work;
    QTemporaryDir journal;
    std::unique_ptr<CleanupQueue> queue;

    void SetUp() override
    {
        CleanupQueue::Dependencies deps;
        // Lets the tests read the queue straight after a click, with no waiting.
        deps.synchronous = true;
        // Anything named "locked" is refused by policy.
        deps.validatePolicy = [](const QString& path) {
            // Refusal is signalled by throwing; returning normally lets the path through.
            if (path.contains("locked")) {
                throw CleanupPolicyError::protected_();
            }
        };
        // An empty answer here and below keeps real volumes out of the tests.
        deps.capacitySampler = [](const QStringList&) { return std::vector<VolumeSample>{}; };
        deps.volumeUUIDs = [](const QStringList&) { return QMap<QString, QString>{}; };
        queue = std::make_unique<CleanupQueue>(journal.path(), deps);
    }

    // Creates a real folder holding one 10-byte file. That size is far from the 5,000,000 bytes
    // opportunity() reports, so a test can tell which of the two was kept.
    QString folder(const QString& name)
    {
        const QString path = work.path() + "/" + name;
        EXPECT_TRUE(qvtest::writeFile(path + "/inside.bin", QByteArray(10, 'x')));
        return path;
    }
};

// Gives each path the same measured size, and sets the tool-managed flag and the consequence
// together so that they cannot contradict each other.
QuickWin opportunity(const QStringList& paths, bool toolManaged)
{
    QHash<QString, qint64> measured;
    for (const QString& path : paths) {
        measured.insert(path, 5'000'000);
    }
    QuickWin w = qvtest::buildProductsOpportunity(paths, measured);
    w.requiresToolManagedCleanup = toolManaged;
    w.consequence = toolManaged ? CleanupConsequence::toolManaged : CleanupConsequence::rebuildableCache;
    return w;
}

TEST_F(ReviewGuideTest, ToolManagedOpportunityOffersOnlyRevealAndDone)
{
    const QuickWin w = opportunity({folder("Caches")}, true);
    ReviewGuidePopover guide(w, queue.get());
    EXPECT_EQ(guide.addButton(), nullptr);
    ASSERT_NE(guide.revealButton(), nullptr);
    EXPECT_EQ(guide.revealButton()->text(), "Reveal in File Manager");
    EXPECT_EQ(guide.doneButton()->text(), "Done");
    EXPECT_EQ(ReviewGuidePopover::consequenceText(w.consequence), "Manage in the owning app");
    QStringList revealed;
    // Captures the paths in place of opening a file manager.
    guide.reveal = [&revealed](const QStringList& paths) { revealed = paths; };
    guide.revealButton()->click();
    EXPECT_EQ(revealed, w.paths);

    // The counterpart differs in the tool-managed setting, which ties the missing add button to
    // that setting.
    const QuickWin stageable = opportunity({folder("Derived")}, false);
    ReviewGuidePopover other(stageable, queue.get());
    ASSERT_NE(other.addButton(), nullptr);
    EXPECT_EQ(other.addButton()->text(), "Add to Review Queue");
}

// One of three folders is acceptable and two are refused, so the test shows that a refusal neither
// stops the rest nor hides a later refusal.
TEST_F(ReviewGuideTest, StagingKeepsMeasuredSizesAndEveryRefusal)
{
    const QuickWin w = opportunity({folder("DerivedData"), folder("locked-one"), folder("locked-two")}, false);
    ReviewGuidePopover guide(w, queue.get());
    bool dismissed = false;
    QObject::connect(&guide, &ReviewGuidePopover::dismissed, [&dismissed] { dismissed = true; });
    guide.show();
    guide.addButton()->click();

    // Has to be an assertion that stops the test, because front() on an empty list is undefined.
    ASSERT_EQ(queue->items().size(), 1u);
    const CleanupItem& item = queue->items().front();
    EXPECT_EQ(item.name, "DerivedData");
    // The size comes from the opportunity's measurement, not from the 10 bytes on disk.
    EXPECT_EQ(item.allocatedSize, 5'000'000);
    EXPECT_EQ(item.kind, CleanupItem::Kind::quickWin);
    EXPECT_EQ(item.reason, "Build products. Last built a month ago. Rebuilt on the next build.");
    ASSERT_TRUE(queue->lastError().has_value());
    // Each refusal takes one line that starts with the folder's name, in the order of the paths.
    const QStringList refusals = queue->lastError()->split('\n');
    ASSERT_EQ(refusals.size(), 2);
    EXPECT_TRUE(refusals[0].startsWith("locked-one: "));
    EXPECT_TRUE(refusals[1].startsWith("locked-two: "));
    // The review opens and the guide closes even though two paths were refused.
    EXPECT_TRUE(queue->showReview());
    EXPECT_TRUE(dismissed);
}

} // namespace
