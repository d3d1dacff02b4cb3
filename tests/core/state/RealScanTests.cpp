// The whole road with the real scanner over a fixture tree: request, storage
// check, scan with its index, applied result, analyses, folder pages.

#include "ModelFixture.hpp"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace qv;
using namespace qvtest;

using RealScan = ModelTest;

TEST_F(RealScan, FromRequestToAppliedResultAndIndexedPages)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath() + "/library";
    ASSERT_TRUE(writeFile(root + "/photos/a.jpg", QByteArray(40000, 'a')));
    ASSERT_TRUE(writeFile(root + "/photos/b.jpg", QByteArray(20000, 'b')));
    ASSERT_TRUE(writeFile(root + "/notes/today.txt", QByteArray(300, 't')));
    for (int i = 0; i < 620; ++i) {
        ASSERT_TRUE(writeFile(root + QString("/many/f%1.bin").arg(i, 3, 10, QChar('0')), QByteArray(10, 'm')));
    }

    AppState model;
    std::vector<qint64> progressFiles;
    QObject::connect(&model.session(), &ScanSession::progressChanged, [&] {
        if (model.session().progress()) {
            progressFiles.push_back(model.session().progress()->filesWalked);
        }
    });
    model.startScan(root);
    ASSERT_TRUE(waitUntil([&] { return model.session().scan().has_value() && !model.analyses().isDiscoveringOpportunities(); }, 60000))
        << model.session().scanError().value_or("").toStdString();
    EXPECT_FALSE(model.session().scanError());
    EXPECT_FALSE(model.session().isScanning());
    EXPECT_FALSE(model.session().progress());
    EXPECT_FALSE(progressFiles.empty());

    const ScanResult& result = *model.session().scan();
    EXPECT_EQ(result.root->path, root);
    EXPECT_EQ(result.filesWalked, 623);
    ASSERT_TRUE(result.indexPath);
    EXPECT_TRUE(QFileInfo::exists(*result.indexPath));
    EXPECT_TRUE(result.indexRetention) << "the shown result keeps its index";
    EXPECT_EQ(model.navigation().focus()->id, result.root->id) << "the root, or the copy of it with the levels the chart draws";
    EXPECT_EQ(model.shell().tab(), AppTab::scan);
    ASSERT_TRUE(model.analyses().fileTypes());
    EXPECT_GT(model.analyses().fileTypes()->total, 0);
    ASSERT_FALSE(model.recents().items().isEmpty());
    EXPECT_EQ(model.recents().items().front().path, root);

    DiskNodePtr many;
    for (const auto& child : result.root->children) {
        if (child->name == "many") {
            many = child;
        }
    }
    ASSERT_TRUE(many);
    model.navigate(many, true);
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().focus()->children.size() == 501; }));
    EXPECT_TRUE(model.navigation().hasMoreChildren());
    model.loadMoreChildren();
    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isLoadingFolder() && model.navigation().folderPage() == 1; }));
    EXPECT_EQ(model.navigation().focus()->children.size(), 620u);
    EXPECT_FALSE(model.navigation().hasMoreChildren());
    EXPECT_FALSE(model.session().scanError());
}

TEST_F(RealScan, AnUnreadableRootFailsWithTheScannersMessage)
{
    QTemporaryDir dir;
    AppState model;
    const QString missing = dir.filePath("not-there");
    model.startScan(missing);
    ASSERT_TRUE(waitUntil([&] { return model.session().scanError().has_value(); }, 60000));
    EXPECT_FALSE(model.session().isScanning());
    EXPECT_FALSE(model.session().scan());
    EXPECT_TRUE(model.session().scanError()->contains("not-there")) << model.session().scanError()->toStdString();
}
