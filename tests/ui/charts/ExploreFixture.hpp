/*
 * Builds a fixed in-memory scan tree, hands it to a fresh AppState before each test, and records
 * what the code under test asks for. The node helpers work bottom-up, so folder totals follow from
 * the file sizes given. The callbacks from services() append to lists in the fixture instead of
 * opening, revealing or staging real files, and tests then compare those lists. Tests can hold on
 * to the node pointers, since the model receives the same root.
 */
#pragma once
// A model showing a small scanned tree, for the chart and Explore screen tests.
//
//   root (scan)
//   ├── Photos/            600 KB  (holiday.jpg 400 KB, portrait.png 200 KB)
//   ├── projects/          300 KB  (src/ main.cpp 100 KB, build.log 200 KB)
//   ├── movie.mkv          250 KB
//   └── notes.txt           50 KB

#include "core/foundation/UserDefaults.hpp"
#include "core/opportunities/QuickWin.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/scan/ScanModels.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartServices.hpp"

#include "support/TestSupport.hpp"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace qvtest {

inline qv::DiskNodePtr fileNode(const QString& path, qint64 size, bool synthetic = false)
{
    // The name is the text after the last slash, so a path ending in a slash would get an empty
    // name. Ids are random on each run, so identify nodes by pointer or path.
    return qv::DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .logicalSize = size, .allocatedSize = size, .fileCount = 1, .isSynthetic = synthetic});
}

inline qv::DiskNodePtr folderNode(const QString& path, std::vector<qv::DiskNodePtr> children)
{
    // Totals come from the direct children only, which already carry their own subtree sums. For
    // /scan/projects that is 200,000 + 100,000 = 300,000 bytes and 2 files. The loop must finish
    // before children is moved into the node.
    qint64 bytes = 0;
    qint64 files = 0;
    for (const auto& child : children) {
        bytes += child->allocatedSize;
        files += child->fileCount;
    }
    return qv::DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .isDirectory = true, .logicalSize = bytes, .allocatedSize = bytes, .fileCount = files,
                                 .children = std::move(children)});
}

// `count` review opportunities "Cache 0", "Cache 1", … of 1 MB each.
inline std::vector<qv::QuickWin> sampleOpportunities(int count)
{
    std::vector<qv::QuickWin> wins;
    // A count of zero or less gives an empty list. The paths, such as /scan/cache0, have no
    // matching node in the fixture's tree.
    for (int i = 0; i < count; ++i) {
        qv::QuickWin win;
        win.id = QUuid::createUuid();
        win.title = QStringLiteral("Cache %1").arg(i);
        win.size = 1'000'000;
        win.paths = {QStringLiteral("/scan/cache%1").arg(i)};
        wins.push_back(win);
    }
    return wins;
}

struct ExploreFixture : ::testing::Test {
    qv::DiskNodePtr photos, holiday, portrait, projects, src, mainCpp, buildLog, movie, notes, root;
    std::unique_ptr<qv::AppState> model;
    QStringList previewed;
    QStringList revealed;
    QStringList staged;
    int stageRequests = 0; // calls of the multi-item road

    void SetUp() override
    {
        // Stored settings outlive a single test, so these keys are cleared before AppState is
        // constructed below.
        qv::UserDefaults defaults;
        defaults.remove("themeID");
        defaults.remove("recentScans.v1");
        defaults.sync();
        // Children must exist before their folder, because folderNode sums them once at creation.
        // The root ends up with 1,200,000 bytes and 6 files.
        holiday = fileNode("/scan/Photos/holiday.jpg", 400'000);
        portrait = fileNode("/scan/Photos/portrait.png", 200'000);
        photos = folderNode("/scan/Photos", {holiday, portrait});
        mainCpp = fileNode("/scan/projects/src/main.cpp", 100'000);
        src = folderNode("/scan/projects/src", {mainCpp});
        buildLog = fileNode("/scan/projects/build.log", 200'000);
        projects = folderNode("/scan/projects", {buildLog, src});
        movie = fileNode("/scan/movie.mkv", 250'000);
        notes = fileNode("/scan/notes.txt", 50'000);
        root = folderNode("/scan", {photos, projects, movie, notes});

        model = std::make_unique<qv::AppState>();
        qv::ScanResult result;
        result.id = QUuid::createUuid();
        result.root = root;
        result.startedAt = QDateTime::currentDateTimeUtc();
        result.finishedAt = result.startedAt;
        result.foldersWalked = 4; // as the scanner counts: the root and its three folders
        model->apply(result, false);
    }

    void TearDown() override { model.reset(); }

    qv::ChartServices services()
    {
        qv::ChartServices s;
        // The lambdas capture the fixture itself, so the returned services must not be called
        // after the test object is gone.
        s.quickLook = [this](const QStringList& paths) { previewed << paths; };
        s.reveal = [this](const QString& path) { revealed << path; };
        s.stage = [this](const qv::DiskNodePtr& node, const QString& reason) { staged << node->path + "|" + reason; };
        // One call adds one to stageRequests however many nodes it carries: two nodes give one
        // request and two "path|reason" entries. The single-item callback leaves the counter
        // alone, which lets a test tell the two apart.
        s.stageAll = [this](const std::vector<qv::DiskNodePtr>& nodes, const QString& reason) {
            ++stageRequests;
            for (const qv::DiskNodePtr& node : nodes) {
                staged << node->path + "|" + reason;
            }
        };
        return s;
    }

    // An empty string means nothing is selected, so tests can compare names without a null check.
    QString selectedName() const { return model->navigation().selection() ? model->navigation().selection()->name : QString(); }
    QString focusName() const { return model->navigation().focus() ? model->navigation().focus()->name : QString(); }
};

} // namespace qvtest
