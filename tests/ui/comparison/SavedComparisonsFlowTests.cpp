// Saved Comparisons over a real scan of a small tree: save a point, scan the
// tree again after it changed, compare, then delete the point (a refused
// confirmation keeps it).

#include "core/comparison/SavedComparisons.hpp"
#include "core/comparison/SnapshotComparison.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/state/AppState.hpp"
#include "ui/comparison/ComparisonDashboard.hpp"
#include "ui/comparison/SavedComparisonsTab.hpp"

#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"

#include "support/DrawnText.hpp"
#include "support/SavedPoints.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

TEST(SavedComparisonsFlow, SaveCompareAndDelete)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath() + "/projects";
    ASSERT_TRUE(writeFile(root + "/app/build/cache.bin", QByteArray(200'000, 'c')));
    ASSERT_TRUE(writeFile(root + "/docs/manual.pdf", QByteArray(90'000, 'm')));

    AppState model;
    SavedComparisonsTab tab(model);
    tab.resize(1024, 640);
    tab.show();
    const auto scan = [&] { return scanAgain(model, root); };
    ASSERT_TRUE(scan());

    // The screen follows the model on its next turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return tab.saveButton()->isEnabled(); }));
    tab.saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !model.snapshots().isSaving() && !model.snapshots().snapshots().empty(); }))
        << model.snapshots().lastError().value_or("").toStdString();
    ASSERT_EQ(model.snapshots().snapshots().size(), 1u);

    // The build cache grows; the manual goes.
    ASSERT_TRUE(writeFile(root + "/app/build/cache2.bin", QByteArray(600'000, 'd')));
    ASSERT_TRUE(QFile::remove(root + "/docs/manual.pdf"));
    ASSERT_TRUE(scan());
    ASSERT_TRUE(waitUntil([&] {
        QPushButton* compare = buttonWithText(tab, "Compare with current scan");
        return !tab.model().preparingCurrent() && compare && compare->isEnabled();
    })) << "same folder, same volume";
    QPushButton* compare = buttonWithText(tab, "Compare with current scan");
    compare->click();
    ASSERT_TRUE(waitUntil([&] { return tab.model().comparison() && tab.findChild<ComparisonDashboard*>(); }));
    ASSERT_TRUE(tab.model().comparison()->totalChange);
    EXPECT_GT(*tab.model().comparison()->totalChange, 0) << "the tree grew";
    EXPECT_TRUE(buttonWithText(tab, "Hide comparison"));

    // Deleting asks first; a refusal keeps the point.
    int asked = 0;
    bool answer = false;
    tab.confirmDeletion = [&](const ScanSnapshot&) {
        ++asked;
        return answer;
    };
    ASSERT_TRUE(buttonWithText(tab, "Delete"));
    buttonWithText(tab, "Delete")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(model.snapshots().snapshots().size(), 1u);

    answer = true;
    ASSERT_TRUE(buttonWithText(tab, "Delete"));
    buttonWithText(tab, "Delete")->click();
    ASSERT_TRUE(waitUntil([&] { return model.snapshots().snapshots().empty() && !buttonWithText(tab, "Delete"); }));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(tab.findChild<ComparisonDashboard*>()) << "the deleted point's comparison is closed";
}

// A home whose project folder has a 200-letter name grows between two scans:
// in the smallest window the dashboard's change row shows that folder's path
// on at most two lines, broken inside the long name, cut in the middle, its
// start and its end in view, and never past the row.
TEST(SavedComparisonsFlow, ALongFolderNameWrapsInsideItsChangeRow)
{
    const QString home = QDir(QDir::homePath()).canonicalPath();
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/files/alt.txt", "alt"));
    const QString longName = QString(200, QLatin1Char('q')).replace(70, 1, QLatin1Char('-'));
    const QString grown = home + "/Projects/" + longName;
    ASSERT_TRUE(writeFile(grown + "/build/cache.bin", QByteArray(200'000, 'c')));
    ASSERT_TRUE(writeFile(home + "/Documents/manual.pdf", QByteArray(90'000, 'm')));

    AppState model;
    SavedComparisonsTab tab(model);
    // The screen's share of the smallest window, beside the sidebar.
    tab.resize(1024 - 220, 640 - 56);
    tab.show();
    const auto scan = [&] { return scanAgain(model, home); };
    ASSERT_TRUE(scan());
    ASSERT_TRUE(waitUntil([&] { return tab.saveButton()->isEnabled(); }));
    tab.saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !model.snapshots().isSaving() && !model.snapshots().snapshots().empty(); }));
    ASSERT_TRUE(writeFile(grown + "/build/cache2.bin", QByteArray(900'000, 'd')));
    ASSERT_TRUE(scan());
    ASSERT_TRUE(waitUntil([&] {
        QPushButton* compare = buttonWithText(tab, "Compare with current scan");
        return !tab.model().preparingCurrent() && compare && compare->isEnabled();
    }));
    buttonWithText(tab, "Compare with current scan")->click();
    ASSERT_TRUE(waitUntil([&] { return tab.findChild<ComparisonDashboard*>(); }));
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
    }
    ComparisonDashboard* dashboard = tab.findChild<ComparisonDashboard*>();
    ASSERT_TRUE(dashboard);

    ElidingLabel* path = nullptr;
    for (ElidingLabel* label : dashboard->findChildren<ElidingLabel*>(QStringLiteral("changePath"))) {
        if (label->text() == grown) {
            path = label;
        }
    }
    ASSERT_TRUE(path) << "a change row for the grown folder";
    const DrawnText drawn = drawnText(path);
    const QStringList lines = drawn.lines();
    ASSERT_EQ(lines.size(), 2) << lines.join(" | ").toStdString();
    EXPECT_TRUE(grown.startsWith(lines[0].section(QChar(0x2026), 0, 0))) << lines[0].toStdString();
    EXPECT_TRUE(lines.join(QString()).contains(QChar(0x2026))) << "cut in the middle";
    EXPECT_TRUE(grown.endsWith(lines.join(QString()).section(QChar(0x2026), -1))) << lines[1].toStdString();
    EXPECT_TRUE(lines.join(QString()).endsWith(longName.right(20))) << "the end of the name in view";
    for (const DrawnRun& run : drawn.runs) {
        EXPECT_LE(run.at.x() + run.width, path->width() + 0.5) << run.text.toStdString();
        EXPECT_LE(run.at.y(), path->height()) << run.text.toStdString();
    }
    // The path inside the dashboard, the dashboard inside the screen.
    EXPECT_TRUE(dashboard->rect().contains(QRect(path->mapTo(dashboard, QPoint()), path->size())));
    EXPECT_LE(dashboard->mapTo(&tab, QPoint(dashboard->width(), 0)).x(), tab.width());
    EXPECT_EQ(path->toolTip(), PlainText::nameToolTip(grown));
}
