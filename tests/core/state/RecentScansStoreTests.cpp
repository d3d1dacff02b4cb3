#include "core/history/RecentScansStore.hpp"

#include "core/foundation/UserDefaults.hpp"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

TEST(RecentScansStore, KeepsTheEightNewestAndMovesARescannedFolderToTheTop)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("d.ini");
    {
        RecentScansStore store(ini);
        for (int i = 0; i < 9; ++i) {
            store.record(QString("/data/f%1").arg(i), QString("f%1").arg(i));
        }
        ASSERT_EQ(store.items().size(), 8);
        EXPECT_EQ(store.items().front().path, "/data/f8");
        EXPECT_EQ(store.items().back().path, "/data/f1");
        store.record("/data/f6", "renamed");
        EXPECT_EQ(store.items().size(), 8);
        EXPECT_EQ(store.items().front().name, "renamed");
        EXPECT_EQ(store.items().count(RecentScan{}), 0);
    }
    RecentScansStore reloaded(ini);
    ASSERT_EQ(reloaded.items().size(), 8);
    EXPECT_EQ(reloaded.items().front().path, "/data/f6");
    EXPECT_EQ(reloaded.items().at(1).path, "/data/f8");
}

TEST(RecentScansStore, LoadDropsSmokeEntriesAndRejectsIncompleteLists)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("d.ini");
    {
        UserDefaults defaults(ini);
        defaults.setValue(RecentScansStore::kKey,
                          QByteArray(R"([{"path":"/a","name":"tessmoor-smoke-1","lastScanned":1},)"
                                     R"({"path":"/b","name":"Tessmoor-Smoke","lastScanned":2}])"));
    }
    RecentScansStore store(ini);
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items().front().path, "/b");

    {
        UserDefaults defaults(ini);
        defaults.setValue(RecentScansStore::kKey, QByteArray(R"([{"path":"/a","name":"a"}])"));
    }
    EXPECT_TRUE(RecentScansStore(ini).items().isEmpty());
}
