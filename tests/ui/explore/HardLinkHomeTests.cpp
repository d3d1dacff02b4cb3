// A home whose Trash holds a second name of a file that still lives in
// Documents, and a song kept under two names in two ordinary folders. Scanned
// with its walks in every order, the screens list the name outside the Trash
// and the first in path order: Explore's rows and the Duplicates cards, where
// every name outside the Trash is a copy; Search finds every name.

#include "core/search/IndexNameSearch.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/duplicates/DuplicatesTab.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/search/SearchResultsModel.hpp"
#include "ui/search/SearchTab.hpp"

#include "support/ModelTestAccess.hpp"
#include "support/LinkedHome.hpp"
#include "support/NodeSteps.hpp"
#include "support/RealScanRunner.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using namespace qv;
using namespace qvtest;

TEST(HardLinkHome, TheScreensListTheNameOutsideTheTrashWhateverOrderTheScanMeetsTheNames)
{
    const QString home = QDir::homePath();
    const QByteArray table(200'000, 'a');
    ASSERT_TRUE(writeFile(home + "/Documents/a.csv", table));
    ASSERT_TRUE(writeFile(home + "/Downloads/b.csv", table)); // a copy
    // a-link.csv was moved to the Trash; a.csv keeps the file.
    hardLink(home + "/Documents/a.csv", home + "/.local/share/Trash/files/a-link.csv");
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/info/a-link.csv.trashinfo",
                          "[Trash Info]\nPath=" + home.toUtf8() + "/Documents/a-link.csv\nDeletionDate=2026-01-02T03:04:05\n"));
    // One song under two names in two ordinary folders: Musik comes first.
    ASSERT_TRUE(writeFile(home + "/Musik/lied.flac", QByteArray(300'000, 'm')));
    hardLink(home + "/Musik/lied.flac", home + "/Projekte/lied.flac");

    const WalkOrder orders[] = {WalkOrder::oneByOneInNameOrder, WalkOrder::oneByOneReversed, WalkOrder::sideBySide,
                                WalkOrder::sideBySide, WalkOrder::sideBySide};
    for (const WalkOrder order : orders) {
        SCOPED_TRACE(describe(order));
        AppServices services = indexSearchServices();
        services.scanRunner = realScanRunner(order);
        AppState model(std::move(services));
        model.startScan(home);
        ASSERT_TRUE(waitUntil([&] { return model.session().scan() && !model.session().isScanning(); }, 60000))
            << model.session().scanError().value_or("").toStdString();
        const DiskNodePtr root = model.session().scan()->root;

        // Explore, Ranked Items of each folder.
        writable(model).navigation().setVisualization(Visualization::topSizes);
        ExploreTab explore(model);
        explore.resize(1280, 800);
        explore.show();
        const auto rowsOf = [&](const DiskNodePtr& folder) {
            model.navigate(folder, true);
            EXPECT_TRUE(waitUntil([&] {
                QApplication::processEvents();
                return !model.navigation().isLoadingFolder() && model.navigation().focus()
                    && model.navigation().focus()->path == folder->path;
            }));
            QApplication::processEvents();
            auto* ranked = qobject_cast<TopSizesView*>(explore.stage()->chart());
            QStringList rows;
            if (ranked) {
                for (const DiskNodePtr& item : ranked->items()) {
                    rows << item->name;
                }
                rows << ranked->countLabel()->text();
            }
            return rows;
        };
        const DiskNodePtr trash = childNamed(childNamed(childNamed(root, ".local"), "share"), "Trash");
        ASSERT_TRUE(childNamed(trash, "files"));
        EXPECT_EQ(rowsOf(childNamed(root, "Documents")), QStringList({"a.csv", "1 shown"}));
        EXPECT_EQ(rowsOf(childNamed(trash, "files")), QStringList({"0 shown"}));
        EXPECT_EQ(rowsOf(childNamed(root, "Musik")), QStringList({"lied.flac", "1 shown"}));
        EXPECT_EQ(rowsOf(childNamed(root, "Projekte")), QStringList({"0 shown"}));

        // Search: the hits, in the order the list draws them.
        SearchTab search(model, {});
        search.resize(1000, 700);
        search.show();
        const auto hitsFor = [&](const QString& text) {
            model.search().setText(text);
            model.search().runNow();
            EXPECT_TRUE(waitUntil([&] { return model.search().state() == SpotlightSearch::State::finished; }))
                << model.search().errorMessage().value_or("").toStdString();
            QApplication::processEvents();
            QStringList rows;
            for (int row = 0; row < search.resultsModel()->rowCount(); ++row) {
                rows << search.resultsModel()->index(row).data(SearchResultsModel::PathRole).toString();
            }
            return rows;
        };
        EXPECT_EQ(hitsFor("a.csv"), QStringList({home + "/Documents/a.csv"}));
        // Every name the index knows is found, each at its own path.
        EXPECT_EQ(hitsFor("lied"), QStringList({home + "/Musik/lied.flac", home + "/Projekte/lied.flac"}));

        // Duplicates: each card's paths, as drawn. The song's two names are
        // copies though the scan measured one of them; the Trash name is none.
        DuplicatesTab duplicates(model);
        duplicates.resize(1280, 800);
        duplicates.show();
        QApplication::processEvents();
        duplicates.findChild<QPushButton*>("findDuplicates")->click();
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return !model.analyses().isFindingDuplicates() && duplicates.findChild<QLabel*>("summary");
        }, 30000));
        QApplication::processEvents();
        QStringList shownPaths;
        for (const QString& text : textsAsDrawn(duplicates)) {
            if (text.startsWith(home + "/")) {
                shownPaths << text;
            }
        }
        EXPECT_EQ(shownPaths, QStringList({home + "/Musik/lied.flac", home + "/Projekte/lied.flac",
                                           home + "/Documents/a.csv", home + "/Downloads/b.csv"}));
    }
}
