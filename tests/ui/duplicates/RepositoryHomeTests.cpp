// A home with two clones of one repository, a copy of the project, each with
// a submodule, a linked worktree, a bare clone beside its `cp -r` backup and
// a plain ".Git" folder (support/RepositoryHome.hpp). What a person sees on
// each road, for every shape of a repository's store: Duplicates groups only
// the work files, never a store's packs; staging from Explore (the inspector
// and the chart), from Search and from the Age Map is refused naming the
// repository; the project folder, the bare repository as a whole and what
// the ".Git" folder holds stage.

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

#include <functional>
#include <iterator>
#include <vector>

using namespace qv;
using namespace qvtest;

namespace {

// One item of the home and what staging it ends in.
struct Shape {
    QString path;       // below the home folder
    QString repository; // whose store refuses it; "" when it stages
    bool bare = false;  // the repository is a bare one
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> all = {
        {"Archiv/kestrel.git/objects/pack/pack-kestrel.pack", "Archiv/kestrel.git", true},
        {"Archiv/kestrel-backup.git/objects/pack/pack-kestrel.pack", "Archiv/kestrel-backup.git", true},
        {"Archiv/kestrel.git/HEAD", "Archiv/kestrel.git", true},
        {"Archiv/kestrel.git/refs", "Archiv/kestrel.git", true},
        {"Archiv/kestrel-backup.git/objects", "Archiv/kestrel-backup.git", true},
        {"Projekte/webapp/.git/objects/pack/pack-0001.pack", "Projekte/webapp"},
        {"Projekte/webapp/.git", "Projekte/webapp"},
        {"Projekte/webapp/.git/modules/vendor/ui-kit/objects/pack/pack-ui.pack", "Projekte/webapp"},
        {"Projekte/webapp/vendor/ui-kit/.git", "Projekte/webapp/vendor/ui-kit"}, // a submodule's file
        {"Projekte/webapp-feature/.git", "Projekte/webapp-feature"},             // a worktree's file
        {"Archiv/kestrel.git", ""},
        {"Projekte/webapp", ""},
        {"Projekte/webapp/vendor/ui-kit", ""},
        {"Dokumente/.Git/handbuch.pdf", ""},
        {"Dokumente/.Git", ""},
    };
    return all;
}

// What the user sees once a shape is staged: the "Could not stage item"
// alert's message, or "staged" and the path for what entered the queue.
QString expectedOutcome(const QString& home, const Shape& shape)
{
    return shape.repository.isEmpty()
               ? "staged " + home + "/" + shape.path
               : shape.path.section('/', -1) + ": " + repositoryRefusal(home, shape.repository, shape.bare);
}

// Stages through `stage` and says what the user then sees, as above; leaves
// the queue empty and the alert dismissed.
QString stagingOutcome(AppState& model, const CleanupPresenter& presenter, const std::function<void()>& stage)
{
    stage();
    waitUntil([&] {
        QApplication::processEvents();
        return (presenter.errorAlert() && presenter.errorAlert()->isVisible()) || !model.cleanup().items().empty();
    });
    QString outcome;
    if (!model.cleanup().items().empty()) {
        outcome = "staged " + model.cleanup().items()[0].path;
    } else if (presenter.errorAlert() && presenter.errorAlert()->isVisible()) {
        EXPECT_EQ(presenter.errorAlert()->text(), "Could not stage item");
        outcome = presenter.errorAlert()->informativeText();
    }
    model.cleanup().dismissError();
    model.cleanup().clear();
    settleEvents();
    return outcome;
}

} // namespace

TEST(RepositoryHome, NoRoadStagesARepositorysStoreAndTheProjectFolderStages)
{
    const QString home = QDir::homePath();
    ASSERT_TRUE(makeRepositoryHome(home));
    // Large files nobody touched for two years: an archive, a document in
    // the ".Git" folder and old packs of each kind of store, in size order.
    const struct {
        QString path;
        qint64 size;
        QString repository; // "" when it stages
        bool bare = false;
    } untouched[] = {
        {"Dokumente/archiv-2023.tar", 10'000'000, ""},
        {"Archiv/kestrel.git/objects/pack/pack-alt.pack", 9'600'000, "Archiv/kestrel.git", true},
        {"Archiv/kestrel-backup.git/objects/pack/pack-alt.pack", 9'500'000, "Archiv/kestrel-backup.git", true},
        {"Projekte/webapp/.git/objects/pack/pack-0002.pack", 9'000'000, "Projekte/webapp"},
        {"Dokumente/.Git/scan-2022.pdf", 8'800'000, ""},
        {"Projekte/webapp/.git/modules/vendor/ui-kit/objects/pack/pack-alt.pack", 8'600'000, "Projekte/webapp"},
    };
    for (const auto& file : untouched) {
        ASSERT_TRUE(writeFile(home + "/" + file.path, QByteArray(file.size, 'u')));
        age(home + "/" + file.path, 800);
    }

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

    // Duplicates: the work files' groups, the ".Git" folder's document among
    // them, and no member inside a store.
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
                                           "Projekte/webapp/src/app.js", "Projekte/webapp-klon/vendor/ui-kit/button.js",
                                           "Projekte/webapp-kopie/vendor/ui-kit/button.js",
                                           "Projekte/webapp/vendor/ui-kit/button.js", "Dokumente/.Git/handbuch.pdf",
                                           "Dokumente/handbuch.pdf"}));
        delete duplicates;
    }

    // Explore: the inspector names the repository and offers no staging, and
    // the chart's own "Add to Cleanup" is refused with the same words; what
    // may go stages from the inspector.
    {
        model.showInspector();
        auto* explore = static_cast<ExploreTab*>(ShellScreens::makeTabScreen(AppTab::scan, model, &window));
        explore->resize(window.size());
        explore->show();
        auto* inspector = explore->findChild<InspectorPanel*>();
        ASSERT_NE(inspector, nullptr);
        for (const Shape& shape : shapes()) {
            SCOPED_TRACE(shape.path.toStdString());
            const DiskNodePtr node = openDown(model, shape.path);
            ASSERT_TRUE(node);
            model.select(node);
            if (shape.repository.isEmpty()) {
                EXPECT_TRUE(waitUntil([&] {
                    QApplication::processEvents();
                    return inspector->stageButton() && inspector->stageButton()->isEnabled();
                })) << inspector->shownTexts().join(" | ").toStdString();
                EXPECT_EQ(stagingOutcome(model, presenter, [&] { inspector->stageButton()->click(); }),
                          expectedOutcome(home, shape));
            } else {
                const QString reason = repositoryRefusal(home, shape.repository, shape.bare);
                EXPECT_TRUE(waitUntil([&] {
                    QApplication::processEvents();
                    return inspector->shownTexts().contains(reason);
                })) << inspector->shownTexts().join(" | ").toStdString();
                ASSERT_NE(inspector->stageButton(), nullptr);
                EXPECT_FALSE(inspector->stageButton()->isEnabled());
                EXPECT_EQ(stagingOutcome(model, presenter, [&] { explore->actions().stage(node); }),
                          expectedOutcome(home, shape));
            }
        }
        delete explore;
    }

    // Search: each item found by its name and staged from its preview.
    {
        auto* search = static_cast<SearchTab*>(ShellScreens::makeTabScreen(AppTab::search, model, &window));
        search->resize(window.size());
        search->show();
        for (const Shape& shape : shapes()) {
            SCOPED_TRACE(shape.path.toStdString());
            model.search().setText(shape.path.section('/', -1));
            model.search().runNow();
            ASSERT_TRUE(waitUntil([&] { return model.search().state() == SpotlightSearch::State::finished; }))
                << model.search().errorMessage().value_or("").toStdString();
            QApplication::processEvents();
            search->selectPath(home + "/" + shape.path);
            ASSERT_TRUE(search->selection() && search->selection()->path == home + "/" + shape.path);
            ASSERT_TRUE(search->preview()->stageButton()->isEnabled());
            EXPECT_EQ(stagingOutcome(model, presenter, [&] { search->preview()->stageButton()->click(); }),
                      expectedOutcome(home, shape));
        }
        delete search;
    }

    // The Age Map: the old packs are listed but offer no staging and say
    // why, and "Stage top" takes only the archive and the ".Git" document.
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
            return ageMap && ageMap->stageButtons().size() == int(std::size(untouched));
        }));
        for (size_t i = 0; i < std::size(untouched); ++i) {
            SCOPED_TRACE(untouched[i].path.toStdString());
            const QPushButton* button = ageMap->stageButtons()[int(i)];
            EXPECT_EQ(button->isEnabled(), untouched[i].repository.isEmpty());
            EXPECT_EQ(button->toolTip(),
                      PlainText::toolTip(untouched[i].repository.isEmpty()
                                             ? QStringLiteral("Add to Cleanup")
                                             : repositoryRefusal(home, untouched[i].repository, untouched[i].bare)));
        }
        EXPECT_TRUE(textsAsDrawn(*ageMap).contains(
            "4 of these lie where the cleanup policy protects them and are left out when staging."));
        ageMap->stageAllButton()->click();
        ASSERT_TRUE(waitUntil([&] { return model.cleanup().items().size() == 2u; }))
            << model.cleanup().lastError().value_or("").toStdString();
        settleEvents();
        ASSERT_EQ(model.cleanup().items().size(), 2u);
        EXPECT_EQ(model.cleanup().items()[0].path, home + "/Dokumente/archiv-2023.tar");
        EXPECT_EQ(model.cleanup().items()[1].path, home + "/Dokumente/.Git/scan-2022.pdf");
        delete explore;
    }
}
