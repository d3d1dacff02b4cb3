// Names with a line feed and a file under two names, as the window shows them
// after a real scan of a small home: Explore with the inspector, Search (both
// names of the file), Duplicates and the review sheet, in Paper and Slate,
// saved as images at the size of the virtual screen (disabled in the normal
// test run). Run through tests/screenshots-three-sizes.sh 'OneLineNameShots.*'.

#include "core/scan/LoadedSubtree.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppState.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"

#include "support/AppFixture.hpp"
#include "support/LinkedHome.hpp"
#include "support/ScreenGrab.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

TEST(OneLineNameShots, DISABLED_LineFeedNamesAndAFileUnderTwoNames)
{
    const QString home = QDir::homePath();
    const QString report = QStringLiteral("Quarterly report\nfinal version.pdf");
    const QByteArray content(2'400'000, 'r');
    ASSERT_TRUE(writeFile(home + "/Documents/" + report, content));
    ASSERT_TRUE(writeFile(home + "/Backup/" + report, content));
    ASSERT_TRUE(writeFile(home + "/Documents/invoice.pdf", QByteArray(900'000, 'i')));
    hardLink(home + "/Documents/invoice.pdf", home + "/Téléchargements/invoice.pdf");
    ASSERT_TRUE(writeFile(home + "/Documents/notes.txt", QByteArray(40'000, 'n')));
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/files/old.txt", "old"));
    age(home + "/Documents/" + report, 500);

    QuorvaneApp app;
    app.start();
    MainWindow* shown = app.mainWindow();
    ASSERT_NE(shown, nullptr);
    MainWindow& window = *shown;
    AppState& model = app.state();
    window.setMinimumSize(0, 0);
    window.showMaximized();
    model.startScan(home);
    ASSERT_TRUE(waitUntil([&] { return model.session().scan() && !model.session().isScanning(); }, 60000));
    ASSERT_TRUE(settled(model));
    const QString size = QStringLiteral("%1x%2")
                             .arg(QGuiApplication::primaryScreen()->geometry().width())
                             .arg(QGuiApplication::primaryScreen()->geometry().height());

    for (const QString theme : {QStringLiteral("paper"), QStringLiteral("slate")}) {
        model.setThemeID(theme);
        const auto shoot = [&](QWidget& shown, const QString& name) { shootScreen(shown, name + "-" + theme + "-" + size); };

        // Explore: Ranked Items of Documents, the report in the inspector.
        model.setTab(AppTab::scan);
        model.showInspector();
        const DiskNodePtr documents = LoadedSubtree::find(model.session().scan()->root, home + "/Documents");
        ASSERT_TRUE(documents);
        model.navigate(documents, true);
        ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder(); }));
        model.chooseChart(Visualization::topSizes);
        settleEvents();
        model.select(LoadedSubtree::find(model.navigation().focus(), home + "/Documents/" + report));
        QTest::qWait(500);
        shoot(window, "linefeed-explore");

        // Search: both names of the invoice, and the report.
        model.setTab(AppTab::search);
        model.search().setText(QStringLiteral("pdf"));
        model.search().runNow();
        ASSERT_TRUE(waitUntil([&] { return model.search().state() == SpotlightSearch::State::finished; }));
        shoot(window, "linefeed-search");

        // Duplicates: the report and its copy.
        model.setTab(AppTab::duplicates);
        settleEvents();
        window.findChild<QPushButton*>("findDuplicates")->click();
        ASSERT_TRUE(waitUntil([&] {
            settleEvents();
            return !model.analyses().isFindingDuplicates() && !model.analyses().duplicates().empty();
        }, 30000));
        shoot(window, "linefeed-duplicates");

        // The copy staged, in the review sheet.
        if (model.cleanup().items().empty()) {
            window.findChild<QPushButton*>("stageExtra")->click();
            ASSERT_TRUE(waitUntil([&] { return !model.cleanup().items().empty(); }));
        }
        model.cleanup().openReview();
        QTest::qWait(500);
        shoot(window, "linefeed-review");
        model.cleanup().closeReview();
        QTest::qWait(300);
    }
}
