// The name filter on Ranked Items over a real scan of a home: the rows each
// scope shows, their count and the stage's notes and message, for matches
// deep below a folder, in the Trash, in names spelt composed or decomposed,
// in another case or with another accent, and among the small items the
// chart's bounded copy rolls up.

#include "core/layout/LayoutFixtures.hpp"

#include "core/scan/LoadedSubtree.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/theme/SegmentedPill.hpp"

#include "support/FixtureTools.hpp"
#include "support/ModelTestAccess.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::names;

namespace {

const QString kComposed = QStringLiteral("Caf\u00e9 notes.txt");
const QString kDecomposed = QStringLiteral("Cafe\u0301 del Mar.flac");
const QString kFilterNote = QStringLiteral("Filter applies to loaded items only. Use Search for file-name index results.");

// A home as a scan finds it: pictures two levels down with a copy of one in
// the Trash, the two spellings of an accented name, and folders holding more
// items than the chart's copy keeps (65 statements and a small "budget";
// 62 reports and a small folder "Q3").
// The application's own data folder lies in .local beside the Trash and
// grows while the scan walks it (the index is written as rows come in), so
// what the walk finds there depends on timing: Images outweighs .local by
// megabytes, not by the few hundred kilobytes that folder can gain.
void buildHome(const QString& home)
{
    auto file = [](const QString& path, int kilobytes) {
        ASSERT_TRUE(qvtest::writeFile(path, QByteArray(kilobytes * 1024, 'x'))) << path.toStdString();
    };
    file(home + "/Images/2023-holiday/IMG_4003.jpg", 400);
    file(home + "/Images/2023-holiday/IMG_4004.jpg", 4000);
    file(home + "/.local/share/Trash/files/IMG_4003.jpg", 400);
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/info/IMG_4003.jpg.trashinfo",
                                  "[Trash Info]\nPath=" + home.toUtf8() +
                                      "/Images/2023-holiday/IMG_4003.jpg\nDeletionDate=2024-05-01T10:00:00\n"));
    file(home + "/Documents/" + kComposed, 120);
    file(home + "/Music/" + kDecomposed, 200);
    for (int i = 0; i < 65; ++i) {
        ASSERT_TRUE(qvtest::allocatedFile(home + QStringLiteral("/Documents/Finance/statement-%1.pdf").arg(i, 2, 10, QChar('0')),
                                          280 * 1024));
    }
    file(home + "/Documents/Finance/budget", 250);
    for (int i = 0; i < 62; ++i) {
        file(home + QStringLiteral("/Documents/Reports/r-%1.txt").arg(i, 2, 10, QChar('0')), 20);
    }
    file(home + "/Documents/Reports/Q3/summary.txt", 1);
}

struct RankedFilterTest : ::testing::Test {
    AppState model;
    std::unique_ptr<ChartActions> actions;
    std::unique_ptr<VisualizationStage> stage;
    QString home;

    void SetUp() override
    {
        home = QDir(QDir::homePath()).canonicalPath();
        buildHome(home);
        qvtest::writable(model).navigation().setVisualization(Visualization::topSizes);
        model.startScan(home);
        ASSERT_TRUE(qvtest::waitUntil([&] { return model.session().scan() && !model.session().isScanning(); }, 60000))
            << model.session().scanError().value_or("").toStdString();
        // Until the chart's own copy of home comes back from its read, the
        // stage shows the scan tree itself.
        ASSERT_TRUE(qvtest::waitUntil(
            [&] { return !model.navigation().isLoadingFolder() && model.displayedRoot() != model.scanTree(); }, 30000));
        actions = std::make_unique<ChartActions>(model, ChartServices{});
        stage = std::make_unique<VisualizationStage>(*actions);
        stage->resize(1000, 700);
        stage->show();
        QObject::connect(&model.session(), &ScanSession::changed, stage.get(), &VisualizationStage::refresh);
        QObject::connect(&model.navigation(), &NavigationState::changed, stage.get(), &VisualizationStage::refresh);
        qvtest::settleEvents();
    }

    void TearDown() override
    {
        stage.reset();
        actions.reset();
    }

    TopSizesView* ranked() const { return qobject_cast<TopSizesView*>(stage->chart()); }

    bool messageShown() const
    {
        const auto labels = stage->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
            return l->text() == "No matches in loaded items" && l->isVisible();
        });
    }
};

} // namespace

TEST_F(RankedFilterTest, KeepsWhatMatchesByTheStagesRuleInEveryScope)
{
    ASSERT_NE(ranked(), nullptr);
    ASSERT_EQ(model.displayedRoot()->path, home);
    // The cause the tree-wide scopes must not depend on: the chart's copy of
    // home rolls the small items up, while the scan tree holds them.
    EXPECT_EQ(LoadedSubtree::find(model.displayedRoot(), home + "/Documents/Finance/budget"), nullptr);
    EXPECT_EQ(LoadedSubtree::find(model.displayedRoot(), home + "/Documents/Reports/Q3"), nullptr);
    ASSERT_NE(LoadedSubtree::find(model.scanTree(), home + "/Documents/Finance/budget"), nullptr);

    struct Case {
        QString query;
        int segment; // 0 In this folder, 1 Loaded files, 2 Loaded folders
        QStringList rows;
    } cases[] = {
        // A match two levels down keeps its top folder, as does the copy in the Trash.
        {"IMG_4003", 0, {"Images", ".local"}},
        {"img_4003", 0, {"Images", ".local"}},
        {"IMG_4003", 1, {"IMG_4003.jpg", "IMG_4003.jpg", "IMG_4003.jpg.trashinfo"}},
        {"2023-HOLIDAY", 2, {"2023-holiday"}},
        // Composed and decomposed spellings are the same text, typed either way.
        {QStringLiteral("caf\u00e9"), 0, {"Documents", "Music"}},
        {QStringLiteral("cafe\u0301"), 0, {"Documents", "Music"}},
        {QStringLiteral("CAF\u00c9"), 1, {kDecomposed, kComposed}},
        // A letter without its accent is another letter.
        {"cafe", 0, {}},
        {"cafe", 1, {}},
        // Small items the chart's copy rolled up are still ranked.
        {"budget", 1, {"budget"}},
        {"q3", 2, {"Q3"}},
        // Nothing loaded matches.
        {"IMG_9999", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString() + " in segment " + std::to_string(c.segment));
        QTest::mouseClick(ranked()->scopePicker()->segments()[c.segment], Qt::LeftButton);
        qvtest::writable(model).navigation().setSearchQuery(c.query);
        qvtest::settleEvents(2);
        EXPECT_EQ(names(ranked()->items()), c.rows);
        EXPECT_EQ(ranked()->countLabel()->text(), QString::number(c.rows.size()) + " shown");
        EXPECT_EQ(stage->notes(), QStringList{kFilterNote});
        // The message follows the stage's rule over the shown folder's
        // children, which is the rule of "In this folder".
        if (c.segment == 0) {
            EXPECT_EQ(messageShown(), c.rows.isEmpty());
        }
    }

    // Without a filter the tree-wide scopes stop at 60 and the stage has no note.
    qvtest::writable(model).navigation().setSearchQuery("");
    QTest::mouseClick(ranked()->scopePicker()->segments()[1], Qt::LeftButton);
    qvtest::settleEvents(2);
    EXPECT_EQ(ranked()->items().size(), RankedItems::kTreeWideLimit);
    EXPECT_EQ(ranked()->countLabel()->text(), "60 shown");
    EXPECT_FALSE(messageShown());
    EXPECT_TRUE(stage->notes().isEmpty());
}
