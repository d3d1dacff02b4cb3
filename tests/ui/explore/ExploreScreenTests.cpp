// The Explore screen over a model showing a small tree: which centre state
// shows, the header, the depth stepper's rounding, the chart switcher, the
// notices and the opportunities strip's states.

#include "ui/charts/ExploreFixture.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/layout/ExploreRules.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/charts/TreemapView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/explore/DepthStepper.hpp"
#include "ui/explore/ExploreHeader.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/explore/ReviewOpportunitiesStrip.hpp"
#include "ui/explore/ViewSwitcher.hpp"
#include "ui/theme/SegmentedPill.hpp"
#include "ui/theme/Theme.hpp"
#include "ui/theme/ThemeEnvironment.hpp"
#include "support/ModelTestAccess.hpp"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <iostream>

using namespace qv;

namespace {

struct ExploreScreenTest : qvtest::ExploreFixture {
    std::unique_ptr<ExploreTab> tab;

    void open()
    {
        tab = std::make_unique<ExploreTab>(*model, services());
        tab->resize(1100, 900);
        tab->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        tab.reset();
        ExploreFixture::TearDown();
    }
};

} // namespace

TEST_F(ExploreScreenTest, DepthStepperStoresTheRoundedDepth)
{
    open();
    DepthStepper* stepper = tab->header()->depthStepper();
    EXPECT_EQ(stepper->valueLabel()->text(), "7");
    EXPECT_EQ(stepper->accessibleValue(), "7 levels");
    struct Case {
        double position;
        int stored;
    } cases[] = {{2.4, 2}, {2.5, 3}, {4.49, 4}, {4.5, 5}, {11.6, 12}, {12, 12}};
    for (const Case& c : cases) {
        stepper->slider()->setValue(int(c.position * DepthStepper::kSliderScale));
        EXPECT_EQ(model->navigation().renderDepth(), c.stored) << c.position;
        EXPECT_EQ(stepper->valueLabel()->text(), QString::number(c.stored));
        EXPECT_EQ(stepper->accessibleValue(), QString::number(c.stored) + " levels");
    }
}

TEST_F(ExploreScreenTest, SwitcherChangesTheChartAndTheInspectorRule)
{
    open();
    ViewSwitcher* switcher = tab->header()->switcher();
    ASSERT_NE(qobject_cast<TopSizesView*>(tab->stage()->chart()), nullptr);
    EXPECT_TRUE(switcher->button(Visualization::topSizes)->isCurrent());

    qvtest::writable(*model).shell().setInspectorVisible(false);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    QTest::mouseClick(switcher->button(Visualization::treemap), Qt::LeftButton);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    EXPECT_EQ(model->navigation().visualization(), Visualization::treemap);
    EXPECT_NE(qobject_cast<TreemapView*>(tab->stage()->chart()), nullptr);
    EXPECT_FALSE(model->shell().inspectorVisible());  // a chart icon leaves the inspector hidden
    EXPECT_TRUE(switcher->button(Visualization::treemap)->isCurrent());
    EXPECT_FALSE(switcher->button(Visualization::topSizes)->isCurrent());
    EXPECT_TRUE(tab->header()->depthStepper()->isVisible());
    // The drawn chart has its own height; the page scrolls around it.
    EXPECT_EQ(tab->stage()->height(), ExploreRules::fixedStageHeight);

    QTest::mouseClick(switcher->button(Visualization::folders), Qt::LeftButton);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    EXPECT_EQ(model->navigation().visualization(), Visualization::folders);
    EXPECT_TRUE(model->shell().inspectorVisible());  // a primary view brings it back
    EXPECT_FALSE(tab->header()->depthStepper()->isVisible());

    // Exactly one button is current, for every chart.
    for (Visualization kind : Visualizations::all) {
        qvtest::writable(*model).navigation().setVisualization(kind);
        QApplication::processEvents(); // the screen rebuilds at the end of the turn
        int current = 0;
        for (Visualization other : Visualizations::all) {
            current += switcher->button(other)->isCurrent() ? 1 : 0;
        }
        EXPECT_EQ(current, 1);
        EXPECT_TRUE(switcher->button(kind)->isCurrent());
    }

    // Saved Comparisons changes the screen, not the chart or the depth.
    qvtest::writable(*model).navigation().setVisualization(Visualization::flame);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    QTest::mouseClick(switcher->savedComparisonsButton(), Qt::LeftButton);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    EXPECT_EQ(model->shell().tab(), AppTab::snapshots);
    EXPECT_EQ(model->navigation().visualization(), Visualization::flame);
    EXPECT_EQ(model->navigation().renderDepth(), 7);
}

TEST_F(ExploreScreenTest, HeaderNamesTheShownFolderWithCountsAndTheWayBack)
{
    open();
    ExploreHeader* header = tab->header();
    EXPECT_EQ(header->node()->id, root->id);
    // At the scan root the scanner's own folder count stands, not the loaded tree's.
    EXPECT_EQ(header->folderCount(), 3);
    EXPECT_EQ(header->sizeLabel()->text(), "1.2 MB");
    EXPECT_EQ(header->countsLabel()->text(), "· 6 files · 3 folders");
    EXPECT_FALSE(header->backButton()->isVisible());

    model->navigate(projects, true);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    EXPECT_EQ(header->countsLabel()->text(), "· 2 files · 1 folder");
    EXPECT_TRUE(header->backButton()->isVisible());
    QTest::mouseClick(header->backButton(), Qt::LeftButton);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    EXPECT_EQ(focusName(), "scan");
    EXPECT_FALSE(header->backButton()->isVisible());

    // The grouping control writes the model's group mode.
    QTest::mouseClick(header->groupPicker()->segments()[1], Qt::LeftButton);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    EXPECT_EQ(model->navigation().groupMode(), GroupMode::byType);
}

TEST_F(ExploreScreenTest, CentreFollowsTheScanLifecycle)
{
    open();
    EXPECT_EQ(tab->centre(), ExploreTab::Centre::explore);
    qvtest::writable(*model).session().setIsScanning(true);
    EXPECT_EQ(tab->centre(), ExploreTab::Centre::progress);
    qvtest::writable(*model).session().setIsReopeningScan(true);
    EXPECT_EQ(tab->centre(), ExploreTab::Centre::reopening);
    qvtest::writable(*model).session().setIsReopeningScan(false);
    qvtest::writable(*model).session().setIsScanning(false);
    EXPECT_EQ(tab->centre(), ExploreTab::Centre::explore);

    // No scan: the first-run panel, and no inspector whatever the flag says.
    qvtest::writable(*model).session().setScan(std::nullopt);
    qvtest::writable(*model).shell().setInspectorVisible(true);
    EXPECT_EQ(tab->centre(), ExploreTab::Centre::empty);
    EXPECT_FALSE(tab->inspectorShown());
}

TEST_F(ExploreScreenTest, TheUnreadableItemsActionSaysWhyAndNamesThem)
{
    struct Case {
        const char* name;
        qint64 count;
        QStringList paths;
        QStringList listed;
        QString last;
    };
    QStringList many;
    for (int i = 0; i < 40; ++i) {
        many << QStringLiteral("/h/p%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    const Case cases[] = {
        {"named", 2, {"/h/b<i>x</i>", "/h/a"}, {"/h/a", "/h/b<i>x</i>"}, QString()},
        {"more than the list shows at once", 40, many, many, QString()},
        {"more than the names kept", 41, {"/h/one"}, {"/h/one"}, "… and 40 more."},
        {"an older scan without names", 3, {}, {}, "This scan did not record which items they were. Scan again to list them."},
    };
    for (const Case& c : cases) {
        ScanResult result = *model->session().scan();
        result.id = QUuid::createUuid();
        result.skippedCount = c.count;
        ScanCoverage coverage;
        coverage.unreadableCount = c.count;
        coverage.unreadablePaths = c.paths;
        result.coverage = coverage;
        model->apply(result, false);
        QApplication::processEvents();
        open();
        QTest::mouseClick(tab->coverageToggle(), Qt::LeftButton);
        QApplication::processEvents();
        auto* button = tab->coverageDetails()->findChild<QPushButton*>("unreadableItemsButton");
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_TRUE(button->isVisible()) << c.name;
        button->click();
        auto* dialog = tab->findChild<QDialog*>("unreadableItems");
        ASSERT_NE(dialog, nullptr) << c.name;
        QStringList listed;
        QStringList texts;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            texts << label->text();
            if (label->objectName() == "unreadablePath") {
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
                listed << label->text();
            }
        }
        EXPECT_TRUE(texts.first().startsWith("Quorvane reads everything your user account can read, with no extra permission to grant;")) << c.name;
        EXPECT_EQ(listed, c.listed) << c.name;
        // The explanation is as tall as its wrapped lines at the dialog's width.
        QApplication::processEvents();
        QLabel* why = dialog->findChildren<QLabel*>().first();
        EXPECT_LE(why->height(), why->heightForWidth(why->width()) + 1) << c.name;
        if (!listed.isEmpty()) {
            // As tall as its lines up to 220, with no empty band around a short list.
            auto* list = dialog->findChild<QScrollArea*>();
            ASSERT_NE(list, nullptr) << c.name;
            QApplication::processEvents();
            EXPECT_EQ(list->viewport()->height(), std::min(list->widget()->sizeHint().height(), 220)) << c.name;
        }
        if (!c.last.isEmpty()) {
            EXPECT_EQ(texts.last(), c.last) << c.name;
        }
        delete dialog;
        tab.reset();
    }
}

TEST_F(ExploreScreenTest, NoticesFollowTheScan)
{
    ScanResult result = *model->session().scan();
    result.summaryOnly = true;
    result.skippedCount = 1234;
    ScanCoverage coverage;
    coverage.mountedVolumeCount = 2;
    coverage.mountedVolumePaths = {"/mnt/b", "/mnt/a", "/mnt/b"};
    result.coverage = coverage;
    model->apply(result, false);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    open();
    EXPECT_TRUE(tab->lowStorageNotice()->isVisible());
    EXPECT_TRUE(tab->coverageToggle()->isVisible());
    EXPECT_EQ(tab->coverageToggle()->text(), "Partial coverage · " + QLocale().toString(1234) + " excluded entries");
    EXPECT_FALSE(tab->coverageDetails()->isVisible());
    QTest::mouseClick(tab->coverageToggle(), Qt::LeftButton);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    EXPECT_TRUE(tab->coverageDetails()->isVisible());
    QStringList texts;
    for (QLabel* label : tab->coverageDetails()->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("2 mounted-volume entries excluded · 0 unreadable · 0 other exclusions"));
    EXPECT_EQ(texts.count("/mnt/b"), 1);
    EXPECT_LT(texts.indexOf("/mnt/a"), texts.indexOf("/mnt/b"));
    EXPECT_EQ(texts.last(), "Totals describe measured files. Exclusion counts do not estimate missing bytes.");
    EXPECT_FALSE(tab->pagingButton()->isVisible());
    EXPECT_FALSE(tab->loadingRow()->isVisible());

    // One of each reads in the singular.
    result.skippedCount = 1;
    result.coverage->mountedVolumeCount = 1;
    result.coverage->otherExcludedCount = 1;
    result.id = QUuid::createUuid();
    model->apply(result, false);
    QApplication::processEvents();
    EXPECT_EQ(tab->coverageToggle()->text(), "Partial coverage · 1 excluded entry");
    if (!tab->coverageDetails()->isVisible()) {
        QTest::mouseClick(tab->coverageToggle(), Qt::LeftButton);
        QApplication::processEvents();
    }
    texts.clear();
    for (QLabel* label : tab->coverageDetails()->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains("1 mounted-volume entry excluded · 0 unreadable · 1 other exclusion"))
        << texts.join('\n').toStdString();

    result.summaryOnly = false;
    result.skippedCount = 0;
    result.id = QUuid::createUuid();
    model->apply(result, false);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    EXPECT_FALSE(tab->lowStorageNotice()->isVisible());
    EXPECT_FALSE(tab->coverageToggle()->isVisible());
}

TEST_F(ExploreScreenTest, OpportunitiesStripStates)
{
    open();
    ReviewOpportunitiesStrip* strip = tab->strip();
    using S = ExploreRules::StripState;
    EXPECT_EQ(strip->shownState(), S::none);
    EXPECT_EQ(strip->messageText(),
              "No rule-matched review opportunities found in this scan. Use Ranked Items to inspect other storage.");

    ReviewOpportunitiesStrip::Opportunities found;
    found.visible = qvtest::sampleOpportunities(7);
    found.anyFound = true;
    found.hiddenCount = 1;
    strip->source = [&] { return found; };
    strip->refresh();
    EXPECT_EQ(strip->shownState(), S::cards);
    EXPECT_EQ(strip->cardCount(), 5);
    EXPECT_EQ(strip->hiddenRowText(), "1 hidden suggestion");

    found.visible.clear();
    strip->refresh();
    EXPECT_EQ(strip->shownState(), S::allHidden);
}

// The strip's links are drawn in the accent text tone of the theme shown now, also
// when the theme changes after the cards were built.
TEST_F(ExploreScreenTest, OpportunitiesStripLinksFollowTheTheme)
{
    open();
    ReviewOpportunitiesStrip* strip = tab->strip();
    ReviewOpportunitiesStrip::Opportunities found;
    found.visible = qvtest::sampleOpportunities(2);
    found.anyFound = true;
    strip->source = [&] { return found; };
    strip->refresh();
    QPushButton* link = nullptr;
    for (QPushButton* button : strip->findChildren<QPushButton*>()) {
        if (button->text() == "Developer Storage") {
            link = button;
        }
    }
    ASSERT_TRUE(link);
    for (const Theme* theme : {&Themes::paper(), &Themes::slate()}) {
        ThemeEnvironment::setTheme(tab.get(), *theme);
        QApplication::processEvents();
        const QImage drawn = link->grab().toImage();
        bool accent = false;
        for (int y = 0; y < drawn.height() && !accent; ++y) {
            for (int x = 0; x < drawn.width() && !accent; ++x) {
                const QColor c = drawn.pixelColor(x, y);
                accent = std::abs(c.red() - theme->accentText.red()) + std::abs(c.green() - theme->accentText.green()) +
                             std::abs(c.blue() - theme->accentText.blue()) < 24;
            }
        }
        EXPECT_TRUE(accent) << "the link drawn in " << theme->accentText.name().toStdString();
    }
}

TEST_F(ExploreScreenTest, OpportunitiesStripPaintsOnlyItsCurrentBlock)
{
    // The strip is rebuilt while on screen (the opportunities arrive after the
    // scan). The next frame, before any deferred delete has run, must show
    // the new block alone, laid out: nothing of the old one over it.
    open();
    ReviewOpportunitiesStrip* strip = tab->strip();
    const auto visibleTexts = [&] {
        QStringList texts;
        for (QLabel* label : strip->findChildren<QLabel*>()) {
            if (label->isVisibleTo(tab.get()) && !label->text().isEmpty()) {
                texts << label->text();
            }
        }
        return texts;
    };
    const QString none =
        "No rule-matched review opportunities found in this scan. Use Ranked Items to inspect other storage.";
    ASSERT_EQ(visibleTexts(), QStringList{none});

    ReviewOpportunitiesStrip::Opportunities found;
    QuickWin win;
    win.id = QUuid::createUuid();
    win.title = QStringLiteral("npm cache");
    win.rebuildCost = QStringLiteral("Future installs need network downloads.");
    win.size = 1'000'000;
    win.paths = {QStringLiteral("/scan/npm")};
    found.visible.push_back(win);
    found.anyFound = true;
    strip->source = [&] { return found; };

    const struct {
        const char* step;
        bool withCards;
        QString first;
        QString gone;
    } steps[] = {
        {"none to cards", true, "Review opportunities", none},
        {"cards to all hidden", false, ExploreRules::stripMessage(ExploreRules::StripState::allHidden),
         "Review opportunities"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        if (!step.withCards) {
            found.visible.clear();
            found.hiddenCount = 1;
        }
        strip->refresh();
        QApplication::processEvents();
        const QStringList texts = visibleTexts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts.contains(step.first)) << texts.join(" | ").toStdString();
        EXPECT_FALSE(texts.contains(step.gone)) << texts.join(" | ").toStdString();
        // Laid out: every shown label lies inside the strip, none on top of another.
        QList<QRect> placed;
        for (QLabel* label : strip->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(tab.get()) || label->text().isEmpty()) {
                continue;
            }
            const QRect rect(label->mapTo(strip, QPoint(0, 0)), label->size());
            EXPECT_TRUE(strip->rect().contains(rect)) << label->text().toStdString();
            for (const QRect& other : placed) {
                EXPECT_FALSE(rect.intersects(other)) << label->text().toStdString();
            }
            placed << rect;
        }
    }
}

TEST_F(ExploreScreenTest, OpenCoverageDetailsShowOnlyTheNewScansLines)
{
    ScanResult result = *model->session().scan();
    result.skippedCount = 3;
    ScanCoverage coverage;
    coverage.mountedVolumeCount = 1;
    coverage.mountedVolumePaths = {"/mnt/old"};
    result.coverage = coverage;
    model->apply(result, false);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    open();
    QTest::mouseClick(tab->coverageToggle(), Qt::LeftButton);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    ASSERT_TRUE(tab->coverageDetails()->isVisible());

    // Another scan while the details are open: the old lines go at once.
    result.id = QUuid::createUuid();
    coverage.mountedVolumePaths = {"/mnt/new"};
    result.coverage = coverage;
    model->apply(result, false);
    QApplication::processEvents(); // the screen rebuilds at the end of the turn
    QApplication::processEvents();
    QStringList shown;
    for (QLabel* label : tab->coverageDetails()->findChildren<QLabel*>()) {
        if (label->isVisibleTo(tab.get())) {
            shown << label->text();
        }
    }
    EXPECT_TRUE(shown.contains("/mnt/new"));
    EXPECT_FALSE(shown.contains("/mnt/old"));
}

// Starting a scan publishes some thirty changes (storage check, a fresh
// progress, the cleared scan, focus, histories and analyses); the screen
// rebuilds at most once per event-loop turn for those it shows, and progress
// ticks never rebuild it.
TEST_F(ExploreScreenTest, StartingAScanRebuildsOnlyForWhatTheScreenShows)
{
    std::atomic<int> ticks{0};
    model->services().storageHealthLoader = [] {
        return ScanIndex::StorageHealth{0, 1LL << 33, 1LL << 40, 1LL << 28};
    };
    model->services().scanRunner = [&ticks](const QString&, bool,
                                            const std::function<void(const ScanProgress&)>& onProgress,
                                            std::stop_token token) -> ScanResult {
        while (!token.stop_requested()) {
            ScanProgress progress;
            progress.filesWalked = ++ticks;
            onProgress(progress);
            QThread::msleep(5);
        }
        throw CancellationError();
    };
    open();
    // Every published change of the parts a scan start touches.
    int changes = 0;
    const auto count = [&changes] { ++changes; };
    QObject::connect(&model->shell(), &ShellState::changed, count);
    QObject::connect(&model->navigation(), &NavigationState::changed, count);
    QObject::connect(&model->session(), &ScanSession::changed, count);
    QObject::connect(&model->analyses(), &ScanAnalyses::changed, count);
    const int before = tab->rebuildCount();
    model->startScan("/scan");
    ASSERT_TRUE(qvtest::waitUntil([&] { return model->session().isScanning() && model->session().progress(); }));
    const int changesOnStart = changes;
    const int onStart = tab->rebuildCount() - before;
    std::cout << "[ rebuilds ] a scan start: " << changesOnStart << " model changes, " << onStart
              << " Explore rebuilds" << std::endl;
    EXPECT_GE(onStart, 1);
    EXPECT_LE(onStart, 2) << "a burst of changes rebuilds the screen once per event-loop turn";

    const int seen = ticks;
    ASSERT_TRUE(qvtest::waitUntil([&] {
        QApplication::processEvents();
        return model->session().progress() && model->session().progress()->filesWalked >= seen + 10;
    }));
    std::cout << "[ rebuilds ] progress: " << changes - changesOnStart << " model changes, "
              << tab->rebuildCount() - before - onStart << " Explore rebuilds" << std::endl;
    EXPECT_EQ(tab->rebuildCount() - before, onStart) << "progress ticks rebuilt the screen";
    EXPECT_EQ(tab->centre(), ExploreTab::Centre::progress);
    model->cancelScan();
}

// The header counts the folders below the shown one, never the shown one
// itself: a folder reads alike on the screen by every road that shows it
// (opened in a scan of the home that holds it, scanned on its own, opened
// in a reopened saved scan, reached again with Back, or drawn by another
// chart than the one it was opened with).
TEST(ExploreHeaderCounts, AFolderReadsTheSameCountsByEveryRoad)
{
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).canonicalPath() + "/home";
    const QString documents = home + "/Dokumente";
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/alt.txt", QByteArray(5000, 'a')));
    ASSERT_TRUE(qvtest::writeFile(documents + "/Briefe/2024/brief.odt", QByteArray(9000, 'b')));
    ASSERT_TRUE(qvtest::writeFile(documents + "/Briefe/vorlage.odt", QByteArray(3000, 'v')));
    ASSERT_TRUE(qvtest::writeFile(documents + "/notiz.txt", QByteArray(200, 'n')));
    // An empty folder is never opened below the shown one: what it holds
    // counts only through the index.
    ASSERT_TRUE(QDir().mkpath(documents + "/leer/innen"));
    const auto scan = [](const QString& root) {
        return DiskScanner().scan(root, ScanConfiguration::defaults(), DiskScanner::defaultIndexFactory());
    };
    const ScanResult homeScan = scan(home);
    struct Case {
        QString folder;
        QString counts;
    };
    const std::vector<Case> cases{
        {documents, "· 3 files · 4 folders"},
        {documents + "/Briefe/2024", "· 1 file · 0 folders"},
    };
    const auto settled = [](AppState& model, const QString& folder) {
        return qvtest::waitUntil([&] {
            QApplication::processEvents();
            const DiskNodePtr shown = model.displayedRoot();
            const bool scanRoot = model.session().scan() && shown && model.session().scan()->root->id == shown->id;
            // The screen shows the index's count once it arrives, after the page.
            return !model.navigation().isLoadingFolder() && !model.session().isReopeningScan() && shown &&
                   shown->path == folder && (scanRoot || model.navigation().focusFolderCount().has_value());
        });
    };
    struct Road {
        const char* name;
        std::function<void(AppState&, const QString&)> reach;
    };
    const std::vector<Road> roads{
        {"opened in the home's scan",
         [&](AppState& model, const QString& folder) {
             model.apply(homeScan, false);
             model.navigate(LoadedSubtree::find(homeScan.root, folder), true);
         }},
        {"scanned on its own", [&](AppState& model, const QString& folder) { model.apply(scan(folder), false); }},
        {"opened in a reopened saved scan",
         [&](AppState& model, const QString& folder) {
             model.apply(scan(home), true);
             ASSERT_TRUE(qvtest::waitUntil([&] { return model.scanStore().mostRecent(home).has_value(); }, 10000));
             model.reopen(*model.scanStore().mostRecent(home));
             ASSERT_TRUE(qvtest::waitUntil([&] { return model.session().viewingSavedScanFrom().has_value(); }))
                 << model.session().scanError().value_or("").toStdString();
             model.navigate(LoadedSubtree::find(model.session().scan()->root, folder), true);
         }},
        {"reached again with Back",
         [&](AppState& model, const QString& folder) {
             model.apply(homeScan, false);
             model.navigate(LoadedSubtree::find(homeScan.root, folder), true);
             ASSERT_TRUE(settled(model, folder));
             model.resetFocus();
             ASSERT_TRUE(settled(model, home));
             model.goBack();
         }},
        {"opened with Sunburst, shown with Treemap",
         [&](AppState& model, const QString& folder) {
             model.chooseChart(Visualization::sunburst);
             model.apply(homeScan, false);
             model.navigate(LoadedSubtree::find(homeScan.root, folder), true);
             ASSERT_TRUE(settled(model, folder));
             model.chooseChart(Visualization::treemap);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            AppState model;
            ExploreTab tab(model, ChartServices{});
            road.reach(model, c.folder);
            ASSERT_TRUE(settled(model, c.folder));
            EXPECT_EQ(tab.header()->countsLabel()->text(), c.counts);
        }
    }
}
