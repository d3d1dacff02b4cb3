/*
 * Checks the list of recently scanned folders, both in memory and as read back from its settings
 * file. A recorded folder goes to the front, replacing its earlier entry, and the oldest falls off
 * past eight. To test loading, a second store is opened on the same ini file, or JSON is put there
 * first under the store's key. Each writer sits in its own block, so it is destroyed before the
 * next reader opens the file.
 */
#include "core/history/RecentScansStore.hpp"

#include "core/foundation/UserDefaults.hpp"

#include <QDir>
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
        // Nine entries, f0 to f8, so f0 is the one pushed out and f1 is last.
        for (int i = 0; i < 9; ++i) {
            store.record(QString("/data/f%1").arg(i), QString("f%1").arg(i));
        }
        ASSERT_EQ(store.items().size(), 8);
        EXPECT_EQ(store.items().front().path, "/data/f8");
        EXPECT_EQ(store.items().back().path, "/data/f1");
        // Known by its path: f6 moves up and takes the new name, with no second entry, leaving f8
        // in second place.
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
        // Only the lower-case name is dropped; the match respects case, so "/b" stays.
        defaults.setValue(RecentScansStore::kKey,
                          QByteArray(R"([{"path":"/a","name":"tessmoor-smoke-1","lastScanned":1},)"
                                     R"({"path":"/b","name":"Tessmoor-Smoke","lastScanned":2}])"));
    }
    RecentScansStore store(ini);
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items().front().path, "/b");

    {
        UserDefaults defaults(ini);
        // The entry has no lastScanned, and the whole list then loads as empty.
        defaults.setValue(RecentScansStore::kKey, QByteArray(R"([{"path":"/a","name":"a"}])"));
    }
    EXPECT_TRUE(RecentScansStore(ini).items().isEmpty());
}

// Two folders whose names differ only in Unicode normalisation are two
// folders on disk, and stay two entries: recorded, reloaded and removed apart.
TEST(RecentScansStore, KeepsFoldersWhoseNamesDifferOnlyInNormalisationApart)
{
    QTemporaryDir dir;
    // The same word on screen, but é is one character here and an e followed by the combining
    // accent U+0301 in the next.
    const QString composed = dir.filePath(QStringLiteral("Caf\u00e9"));
    const QString decomposed = dir.filePath(QStringLiteral("Cafe\u0301"));
    ASSERT_NE(composed, decomposed);
    ASSERT_TRUE(QDir().mkdir(composed));
    ASSERT_TRUE(QDir().mkdir(decomposed));
    // Confirms that the disk itself keeps the two apart, which the rest of the test builds on.
    ASSERT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);

    const QString ini = dir.filePath("d.ini");
    {
        RecentScansStore store(ini);
        store.record(composed, QStringLiteral("Caf\u00e9"));
        store.record(decomposed, QStringLiteral("Cafe\u0301"));
        ASSERT_EQ(store.items().size(), 2);
        EXPECT_EQ(store.items().at(0).path, decomposed);
        EXPECT_EQ(store.items().at(1).path, composed);
    }
    RecentScansStore reloaded(ini);
    ASSERT_EQ(reloaded.items().size(), 2);
    EXPECT_EQ(reloaded.items().at(0).path, decomposed);
    EXPECT_EQ(reloaded.items().at(1).path, composed);
    // Must take out the decomposed entry alone; comparing normalised paths would hit both.
    reloaded.remove(reloaded.items().at(0));
    ASSERT_EQ(reloaded.items().size(), 1);
    EXPECT_EQ(reloaded.items().front().path, composed);
}
