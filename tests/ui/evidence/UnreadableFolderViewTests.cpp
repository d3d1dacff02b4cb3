// A folder the scan could not read, as Ranked Items and the inspector show
// it: "Unreadable" where a size and a file count would stand, the reason as
// the verdict, and no way to stage it. The home is scanned for real, its
// Trash inside the scan; the folder is made unreadable through the scanner's
// fault seam (the tests run as root, who may read anything).

#include "core/scan/DiskScanner.hpp"
#include "core/scan/WalkContext.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartAccessibility.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/evidence/InspectorPanel.hpp"
#include "ui/explore/ExploreHeader.hpp"
#include "ui/theme/QVButton.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace qv;

TEST(UnreadableFolderViews, RankedItemsAndTheInspectorSayUnreadableAndOfferNoStaging)
{
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).canonicalPath() + "/home";
    const QString privat = home + "/Privat";
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/alt.txt", QByteArray(5000, 'a')));
    ASSERT_TRUE(qvtest::writeFile(home + "/Dokumente/bericht.pdf", QByteArray(90000, 'b')));
    ASSERT_TRUE(qvtest::writeFile(privat + "/tagebuch.txt", QByteArray(7000, 't')));
    auto faults = std::make_shared<ScanFaults>();
    const std::string refused = privat.toStdString();
    faults->openDirectory = [refused](std::string_view path) { return path == refused ? EACCES : 0; };
    DiskScanner::Environment environment;
    environment.faults = faults;
    const ScanResult scan =
        DiskScanner(environment).scan(home, ScanConfiguration::defaults(), DiskScanner::defaultIndexFactory());

    AppState model;
    model.apply(scan, false);
    // The root's first page comes from the index in the background.
    ASSERT_TRUE(qvtest::settled(model));
    ChartServices services;
    services.stage = [&model](const DiskNodePtr& node, const QString& reason) { model.cleanup().stage(*node, reason); };
    ChartActions actions(model, services);

    TopSizesView ranked(actions);
    ranked.resize(700, 500);
    ranked.show();
    ranked.refresh();
    QApplication::processEvents();
    const QStringList rows = ChartAccessibility::presentedLabels(ranked.rows());
    EXPECT_TRUE(rows.contains("Privat, Unreadable on disk")) << rows.join(" | ").toStdString();

    InspectorPanel panel(model, actions);
    panel.resize(340, 900);
    panel.show();
    DiskNodePtr node;
    for (const DiskNodePtr& child : model.displayedRoot()->children) {
        if (child->path == privat) {
            node = child;
        }
    }
    ASSERT_TRUE(node);
    model.select(node);
    ASSERT_TRUE(qvtest::waitUntil([&] {
        QApplication::processEvents();
        return panel.inspector().assessedID() == node->id && panel.shownTexts().contains("Unreadable folder");
    })) << panel.shownTexts().join(" | ").toStdString();
    const QStringList shown = panel.shownTexts();
    for (const char* text : {"Unreadable", "Size on disk: Unreadable", "Logical size: Unreadable", "Files: Unreadable",
                             "Loaded folders: Unreadable"}) {
        EXPECT_TRUE(shown.contains(text)) << text << " in " << shown.join(" | ").toStdString();
    }
    EXPECT_FALSE(shown.contains("Zero KB"));
    // The evidence card vouches for no size it never measured.
    EXPECT_TRUE(shown.contains("Size unknown")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("This folder could not be read, so the size of what it holds is unknown."));
    EXPECT_FALSE(shown.contains("Filesystem-reported allocation"));
    EXPECT_FALSE(shown.contains("Size on disk is reported by the filesystem. It is not a recovery promise."));
    EXPECT_FALSE(shown.contains("Can be added to review"));
    ASSERT_NE(panel.stageButton(), nullptr);
    EXPECT_FALSE(panel.stageButton()->isEnabled());
    EXPECT_EQ(panel.stageButton()->toolTip(), "This folder cannot be read, so what it holds cannot be reviewed. To "
                                              "include it, give your account read permission on it, then scan "
                                              "again.");
}

// A scan root the scan could not list: the header gives no size or counts it
// never measured.
TEST(UnreadableFolderViews, AnUnreadableScanRootReadsUnreadable)
{
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).canonicalPath() + "/home";
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/alt.txt", QByteArray(5000, 'a')));
    ASSERT_TRUE(qvtest::writeFile(home + "/Dokumente/bericht.pdf", QByteArray(90000, 'b')));
    auto faults = std::make_shared<ScanFaults>();
    faults->openDirectory = [refused = home.toStdString()](std::string_view path) {
        return path == refused ? EACCES : 0;
    };
    DiskScanner::Environment environment;
    environment.faults = faults;
    const ScanResult scan =
        DiskScanner(environment).scan(home, ScanConfiguration::defaults(), DiskScanner::defaultIndexFactory());
    ASSERT_TRUE(scan.root && scan.root->isUnreadable);

    AppState model;
    model.apply(scan, false);
    ASSERT_TRUE(qvtest::settled(model));
    ExploreHeader header(model);
    header.resize(900, 120);
    header.show();
    header.refresh();
    QApplication::processEvents();
    EXPECT_EQ(header.titleLabel()->text(), "home");
    EXPECT_EQ(header.sizeLabel()->text(), "Unreadable");
    EXPECT_EQ(header.countsLabel()->text(), "") << "no \"0 files · 0 folders\"";
}
