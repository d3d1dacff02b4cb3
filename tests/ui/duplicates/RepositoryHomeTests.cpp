// A home with two clones of one repository, a copy of the project and a
// linked worktree (support/RepositoryHome.hpp). What a person sees on each
// road: Duplicates groups only the work files, never a store's packs;
// staging a pack file from Explore, from Search and from the Age Map is
// refused with the project named; the project folder itself stages.

#include "core/cleanup/CleanupQueue.hpp"
#include "core/search/IndexNameSearch.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/AgeMapView.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/cleanup/CleanupPresenter.hpp"
#include "ui/duplicates/DuplicatesTab.hpp"
#include "ui/evidence/InspectorPanel.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/search/SearchPreview.hpp"
#include "ui/search/SearchTab.hpp"
#include "ui/shell/ShellScreens.hpp"
#include "ui/theme/PlainText.hpp"
#include "ui/theme/QVButton.hpp"

#include "support/AppFixture.hpp"
#include "support/FixtureTools.hpp"
#include "support/LinkedHome.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/NodeSteps.hpp"
#include "support/RepositoryHome.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// The "Could not stage item" alert's message once it shows; "" when none does.
QString repositoryStagingAlert(const CleanupPresenter& presenter)
{
    waitUntil([&] {
        QApplication::processEvents();
        return presenter.errorAlert() && presenter.errorAlert()->isVisible();
    });
    if (!presenter.errorAlert() || !presenter.errorAlert()->isVisible()) {
        return {};
    }
    EXPECT_EQ(presenter.errorAlert()->text(), "Could not stage item");
    return presenter.errorAlert()->informativeText();
}

} // namespace

TEST(RepositoryHome, NoRoadStagesARepositorysStoreAndTheProjectFolderStages)
{
    const QString home = QDir::homePath();
    ASSERT_TRUE(makeRepositoryHome(home));
    const QString pack = "Projekte/webapp/.git/objects/pack/pack-0001.pack";
    const QString refusal = "pack-0001.pack: " + repositoryRefusal(home, "Projekte/webapp");
    // Two large files nobody touched for two years: an old pack and an archive.
    ASSERT_TRUE(writeFile(home + "/Dokumente/archiv-2023.tar", QByteArray(10'000'000, 't')));
    ASSERT_TRUE(writeFile(home + "/Projekte/webapp/.git/objects/pack/pack-0002.pack", QByteArray(9'000'000, 'q')));
    age(home + "/Dokumente/archiv-2023.tar", 800);
    age(home + "/Projekte/webapp/.git/objects/pack/pack-0002.pack", 800);

    AppServices services;
    services.volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    services.nameSearch = std::make_shared<IndexNameSearch>(IndexNameSearch::newestIndexIn(ScanIndex::defaultDirectory()));
    AppState model(std::move(services));
    QWidget window;
    window.resize(1280, 800);
    window.show();
    CleanupPresenter presenter(model.cleanupModel(), &window);
    model.startScan(home, {.exactFolder = false, .acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return model.session().scan() && !model.session().isScanning(); }, 60000))
        << model.session().scanError().value_or("").toStdString();
    ASSERT_TRUE(childNamed(childNamed(childNamed(model.session().scan()->root, ".local"), "share"), "Trash"));

    // Duplicates: the work files' groups, and no member inside a store.
    {
        auto* duplicates = static_cast<DuplicatesTab*>(ShellScreens::makeTabScreen(AppTab::duplicates, model, &window));
        duplicates->resize(window.size());
        duplicates->show();
        settleEvents();
        duplicates->findChild<QPushButton*>("findDuplicates")->click();
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return !model.analyses().isFindingDuplicates() && duplicates->findChild<QLabel*>("summary");
        }, 60000));
        settleEvents();
        QStringList shownPaths;
        for (const QString& text : textsAsDrawn(*duplicates)) {
            if (text.startsWith(home + "/")) {
                shownPaths << text.mid(home.size() + 1);
            }
        }
        EXPECT_EQ(shownPaths, QStringList({"Projekte/webapp-klon/assets/logo.png", "Projekte/webapp-kopie/assets/logo.png",
                                           "Projekte/webapp/assets/logo.png", "Projekte/webapp-feature/src/app.js",
                                           "Projekte/webapp-klon/src/app.js", "Projekte/webapp-kopie/src/app.js",
                                           "Projekte/webapp/src/app.js"}));
        delete duplicates;
    }

    // Explore: the inspector names the repository and offers no staging; the
    // chart's own "Add to Cleanup" is refused with the same words.
    {
        model.showInspector();
        auto* explore = static_cast<ExploreTab*>(ShellScreens::makeTabScreen(AppTab::scan, model, &window));
        explore->resize(window.size());
        explore->show();
        const DiskNodePtr packNode = openDown(model, pack);
        ASSERT_TRUE(packNode);
        model.select(packNode);
        auto* inspector = explore->findChild<InspectorPanel*>();
        ASSERT_NE(inspector, nullptr);
        const QString reason = repositoryRefusal(home, "Projekte/webapp");
        EXPECT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return inspector->shownTexts().contains(reason);
        })) << inspector->shownTexts().join(" | ").toStdString();
        ASSERT_NE(inspector->stageButton(), nullptr);
        EXPECT_FALSE(inspector->stageButton()->isEnabled());

        explore->actions().stage(packNode);
        EXPECT_EQ(repositoryStagingAlert(presenter), refusal);
        EXPECT_TRUE(model.cleanup().items().empty());
        model.cleanup().dismissError();
        settleEvents();
        delete explore;
    }

    // Search: the pack file found by name, staged from its preview.
    {
        auto* search = static_cast<SearchTab*>(ShellScreens::makeTabScreen(AppTab::search, model, &window));
        search->resize(window.size());
        search->show();
        model.search().setText("pack-0001.pack");
        model.search().runNow();
        ASSERT_TRUE(waitUntil([&] { return model.search().state() == SpotlightSearch::State::finished; }))
            << model.search().errorMessage().value_or("").toStdString();
        QApplication::processEvents();
        search->selectPath(home + "/" + pack);
        ASSERT_TRUE(search->preview()->stageButton()->isEnabled());
        search->preview()->stageButton()->click();
        EXPECT_EQ(repositoryStagingAlert(presenter), refusal);
        EXPECT_TRUE(model.cleanup().items().empty());
        model.cleanup().dismissError();
        settleEvents();
        delete search;
    }

    // The Age Map: the old pack is listed but offers no staging, says why,
    // and "Stage top" leaves it out.
    {
        ASSERT_TRUE(waitUntil([&] { return model.analyses().age().has_value(); }, 30000));
        model.navigate(model.session().scan()->root, true);
        writable(model).navigation().setVisualization(Visualization::ageMap);
        auto* explore = static_cast<ExploreTab*>(ShellScreens::makeTabScreen(AppTab::scan, model, &window));
        explore->resize(window.size());
        explore->show();
        AgeMapView* ageMap = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            ageMap = explore->findChild<AgeMapView*>();
            return ageMap && ageMap->stageButtons().size() == 2;
        }));
        EXPECT_TRUE(ageMap->stageButtons()[0]->isEnabled()) << "the archive";
        EXPECT_FALSE(ageMap->stageButtons()[1]->isEnabled()) << "the pack";
        EXPECT_EQ(ageMap->stageButtons()[1]->toolTip(), PlainText::toolTip(repositoryRefusal(home, "Projekte/webapp")));
        EXPECT_TRUE(textsAsDrawn(*ageMap).contains(
            "1 of these lies where the cleanup policy protects it and is left out when staging."));
        ageMap->stageAllButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !model.cleanup().items().empty(); }))
            << model.cleanup().lastError().value_or("").toStdString();
        settleEvents();
        ASSERT_EQ(model.cleanup().items().size(), 1u);
        EXPECT_EQ(model.cleanup().items()[0].path, home + "/Dokumente/archiv-2023.tar");
        delete explore;
    }

    // The project that holds the store goes whole, from the inspector.
    {
        auto* explore = static_cast<ExploreTab*>(ShellScreens::makeTabScreen(AppTab::scan, model, &window));
        explore->resize(window.size());
        explore->show();
        const DiskNodePtr project = openDown(model, "Projekte/webapp");
        ASSERT_TRUE(project);
        model.select(project);
        auto* inspector = explore->findChild<InspectorPanel*>();
        ASSERT_NE(inspector, nullptr);
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return inspector->stageButton() && inspector->stageButton()->isEnabled();
        })) << inspector->shownTexts().join(" | ").toStdString();
        inspector->stageButton()->click();
        ASSERT_TRUE(waitUntil([&] { return model.cleanup().items().size() == 2u; }))
            << model.cleanup().lastError().value_or("").toStdString();
        EXPECT_EQ(model.cleanup().items()[1].path, home + "/Projekte/webapp");
        delete explore;
    }
}
