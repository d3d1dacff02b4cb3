// A folder the scan could not read is not an empty one. Whatever road shows
// it (the scan tree, a page read from the index, a folder measured past the
// scan's depth, a reopened saved scan), Ranked Items reads "Unreadable" where
// its size would stand, the inspector's verdict says why it cannot be
// reviewed, and staging it is refused with that reason.
//
// The home is scanned for real, its Trash inside the scan; the two folders
// are made unreadable through the scanner's fault seam (the tests run as
// root, who may read anything).

#include "ModelFixture.hpp"

#include "core/evidence/StorageEvidence.hpp"
#include "core/layout/ChartFilter.hpp"
#include "core/layout/RankedItems.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/scan/WalkContext.hpp"

#include <QTemporaryDir>

#include <cerrno>

using namespace qv;
using namespace qvtest;

namespace {

struct UnreadableFolders : ModelTest {
    QTemporaryDir dir;
    QString home;
    QString privat;
    QString deep;
    std::optional<ScanResult> scan;

    void SetUp() override
    {
        ModelTest::SetUp();
        home = QDir(dir.path()).canonicalPath() + "/home";
        privat = home + "/Privat";
        deep = home + "/Dokumente/Archiv/Alt/tief";
        ASSERT_TRUE(writeFile(home + "/.local/share/Trash/files/alt.txt", QByteArray(5000, 'a')));
        ASSERT_TRUE(writeFile(home + "/Dokumente/bericht.pdf", QByteArray(90000, 'b')));
        ASSERT_TRUE(writeFile(home + "/Dokumente/Archiv/Alt/liste.txt", QByteArray(3000, 'l')));
        ASSERT_TRUE(writeFile(deep + "/geheim.txt", QByteArray(7000, 'g')));
        ASSERT_TRUE(writeFile(privat + "/tagebuch.txt", QByteArray(7000, 't')));
        auto faults = std::make_shared<ScanFaults>();
        const std::string refused[] = {privat.toStdString(), deep.toStdString()};
        faults->openDirectory = [refused](std::string_view path) {
            return path == refused[0] || path == refused[1] ? EACCES : 0;
        };
        // Folders below the second level are measured without nodes of
        // their own: "tief" is known to the index only.
        ScanConfiguration configuration = ScanConfiguration::defaults();
        configuration.maxDepth = 2;
        DiskScanner::Environment environment;
        environment.faults = faults;
        DiskScanner scanner(environment);
        scan = scanner.scan(home, configuration, DiskScanner::defaultIndexFactory());
        ASSERT_EQ(scan->coverage->unreadableCount, 2);
    }

    // Ranked Items' rows of the shown folder as drawn: "name size".
    static QStringList rankedRows(AppState& model)
    {
        QStringList rows;
        for (const DiskNodePtr& row : RankedItems::items(model.displayedRoot(), RankedScope::thisFolder, {})) {
            rows << row->name + ' ' + ChartText::sizeOf(*row);
        }
        return rows;
    }
};

} // namespace

TEST_F(UnreadableFolders, ReadAsUnreadableByEveryRoadAndAreNeverStaged)
{
    struct Road {
        const char* name;
        QString folder;
        QString unreadable; // the row that reads "Unreadable"
        std::function<void(AppState&)> reach;
    };
    const std::vector<Road> roads{
        {"the scan tree", home, "Privat", [&](AppState& model) { model.apply(*scan, false); }},
        {"a page read from the index", home + "/Dokumente/Archiv/Alt", "tief",
         [&](AppState& model) {
             model.apply(*scan, false);
             model.navigate(LoadedSubtree::find(scan->root, home + "/Dokumente/Archiv/Alt"), true);
         }},
        {"a reopened saved scan", home, "Privat",
         [&](AppState& model) {
             model.apply(*scan, true);
             ASSERT_TRUE(waitUntil([&] { return model.scanStore().mostRecent(home).has_value(); }));
             model.reopen(*model.scanStore().mostRecent(home));
             ASSERT_TRUE(waitUntil([&] { return model.session().viewingSavedScanFrom().has_value(); }));
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        AppState model;
        model.chooseChart(Visualization::topSizes);
        road.reach(model);
        ASSERT_TRUE(waitUntil([&] {
            return !model.navigation().isLoadingFolder() && model.displayedRoot() &&
                   model.displayedRoot()->path == road.folder && !rankedRows(model).isEmpty();
        })) << model.session().scanError().value_or("").toStdString();
        EXPECT_TRUE(rankedRows(model).contains(road.unreadable + " Unreadable"))
            << rankedRows(model).join(" | ").toStdString();
        EXPECT_FALSE(rankedRows(model).contains(road.unreadable + " Zero KB"));

        DiskNodePtr row;
        for (const DiskNodePtr& child : model.displayedRoot()->children) {
            if (child->name == road.unreadable) {
                row = child;
            }
        }
        ASSERT_TRUE(row);
        EXPECT_EQ(StorageEvidence::title(StorageEvidence::assessProtection(*row).protection), "Unreadable folder");
        model.select(row);
        model.stageSelection();
        EXPECT_TRUE(model.cleanup().items().empty());
        EXPECT_EQ(model.cleanup().lastError().value_or(""),
                  road.unreadable + ": This folder cannot be read, so what it holds cannot be reviewed. To include "
                                    "it, give your account read permission on it, then scan again.");
    }
}
