// One scan, one figure per file type: the sidebar's File Types and Explore's
// By type read the same files from the scan index. The home's folders hold
// more entries than the scan keeps in memory, so the loaded tree sums small
// files into roll-ups, which a count over the tree would put under Other.

#include "core/scan/DiskScanner.hpp"
#include "core/scan/FileTypeBreakdown.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartAccessibility.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/shell/Sidebar.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qv;

namespace {

// "Image, 1.2 MB" per row of the sidebar's File Types, top to bottom.
QStringList sidebarFileTypeRows(const Sidebar& sidebar)
{
    // Gives an empty list when the section is not found, which the test's minimum row count turns
    // into a failure.
    QWidget* section = sidebar.content()->findChild<QWidget*>("fileTypesSection");
    if (!section) {
        return {};
    }
    std::vector<std::pair<int, QStringList>> rows; // by y: name, size
    for (QLabel* label : section->findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if the section does, so the answer does
        // not depend on the sidebar being on screen.
        if (!label->isVisibleTo(section) || label->text().isEmpty() || label->text().compare("File Types", Qt::CaseInsensitive) == 0) {
            continue;
        }
        QWidget* row = label->parentWidget();
        // The key is the y of the row widget, not of the label, so a name and a size of different
        // heights still meet in one entry.
        const int y = row->mapTo(section, QPoint(0, 0)).y();
        auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == y; });
        if (at == rows.end()) {
            rows.push_back({y, {}});
            // push_back may move the vector's storage, so the iterator is taken anew.
            at = rows.end() - 1;
        }
        at->second << label->text(); // laid out left to right: name, then size
    }
    // findChildren follows the widget tree, which need not be the order on screen, hence the sort
    // by y.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList shown;
    for (const auto& [y, texts] : rows) {
        shown << texts.join(", ");
    }
    return shown;
}

} // namespace

// One scan is read twice, from the sidebar's labels and from the By type view's presented rows,
// and the two lists must match in names, sizes and order. Before that, the test makes sure that
// its home really sets the model's figures apart from a count over the tree.
TEST(FileTypeFigures, TheSidebarShowsByTypesFiguresOnAHomeLargerThanTheTreeKeeps)
{
    QTemporaryDir dir;
    const QString home = QDir(dir.path()).canonicalPath() + "/home";
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/old.pdf", QByteArray(30000, 'o')));
    // Many small files of several types in each folder, a few large ones.
    const struct {
        const char* folder;
        const char* extension;
        int count;
        int size;
    } groups[] = {{"Pictures", "jpg", 160, 9000},  {"Pictures/raw", "png", 90, 14000}, {"Documents", "pdf", 120, 7000},
                  {"Documents", "txt", 80, 3000},   {"Music", "mp3", 60, 20000},       {"Downloads", "zip", 40, 11000},
                  {"Downloads", "bin", 70, 5000},   {"Code/tool", "cpp", 150, 2500}};
    for (const auto& g : groups) {
        for (int i = 0; i < g.count; ++i) {
            // Sizes grow by 97 bytes per file, so no two files of one group are equal: the jpg
            // files run from 9000 to 9000 + 97 * 159 = 24423 bytes.
            ASSERT_TRUE(qvtest::writeFile(
                QString("%1/%2/f%3.%4").arg(home, g.folder).arg(i, 3, 10, QChar('0')).arg(g.extension),
                QByteArray(g.size + 97 * i, 'x')));
        }
    }
    ASSERT_TRUE(qvtest::writeFile(home + "/Videos/holiday.mp4", QByteArray(900000, 'v')));

    ScanConfiguration configuration = ScanConfiguration::defaults();
    // The groups alone add up to 770 files against a budget of 60 nodes, so the tree has to sum
    // files up.
    configuration.retainedNodeBudget = 60;
    AppState model;
    model.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    // The configuration is captured by value, so the runner keeps its own copy for whenever the
    // model calls it.
    model.services().scanRunner = [configuration](const QString& root, bool,
                                                  const std::function<void(const ScanProgress&)>& progress,
                                                  std::stop_token token) {
        return DiskScanner().scan(root, configuration, DiskScanner::defaultIndexFactory(), progress, token);
    };
    model.startScan(home);
    ASSERT_TRUE(qvtest::waitUntil([&] { return model.session().scan().has_value(); }, 60000))
        << model.session().scanError().value_or("no scan").toStdString();
    ASSERT_TRUE(qvtest::settled(model));
    const ScanResult scan = *model.session().scan();
    ASSERT_TRUE(scan.indexPath);
    bool rolledUp = false;
    // Without a synthetic node both ways of counting could agree, and the comparison at the end
    // would prove nothing.
    scan.root->walk([&](const DiskNode& node) { rolledUp = rolledUp || node.isSynthetic; });
    ASSERT_TRUE(rolledUp) << "the tree in memory sums some files up";
    ASSERT_TRUE(model.analyses().fileTypes());
    const auto other = [](const FileTypeBreakdown& b) { return b.slices[size_t(FileCategory::other)].bytes; };
    ASSERT_GT(other(FileTypeAnalyzer::analyze(*scan.root)), other(*model.analyses().fileTypes()))
        << "counted over the tree, the roll-ups would read as Other";

    Sidebar sidebar(model);
    sidebar.resize(280, 1400);
    sidebar.show();
    // Rows are told apart by their y, so the layout has to be done, through the events processed
    // here, before the labels are read.
    sidebar.rebuild();
    QApplication::processEvents();
    const QStringList sidebarRows = sidebarFileTypeRows(sidebar);

    model.chooseGroupMode(GroupMode::byType);
    model.displayedRoot();
    ASSERT_TRUE(qvtest::settled(model));
    ChartActions actions(model, ChartServices{});
    TopSizesView byType(actions);
    byType.resize(700, 600);
    byType.show();
    byType.refresh();
    QApplication::processEvents();
    QStringList byTypeRows; // "Image, 1.2 MB on disk"
    // The view's labels end in " on disk", eight characters that the sidebar's rows lack: "Image,
    // 1.2 MB on disk" becomes "Image, 1.2 MB".
    for (const QString& label : ChartAccessibility::presentedLabels(byType.rows())) {
        byTypeRows << (label.endsWith(" on disk") ? label.chopped(8) : label);
    }

    // Two empty lists would be equal, so a minimum size is asserted first.
    ASSERT_GE(sidebarRows.size(), 6) << sidebarRows.join(" | ").toStdString();
    EXPECT_EQ(sidebarRows, byTypeRows) << "sidebar: " << sidebarRows.join(" | ").toStdString()
                                       << "\nBy type: " << byTypeRows.join(" | ").toStdString();
}
