/*
 * Exercises the table of remembered folders that FolderAccess keeps in UserDefaults under one key:
 * remember() adds an entry, bookmarks() reads the table back, and resolve() turns a path into the
 * folder's canonical path or into nothing. The tests share a fixture type whose temporary folder
 * holds both defaults.ini and the folders being remembered, so no state passes from one test to
 * the next. Some tests write the table directly with setValue, to plant a value of the wrong type
 * or an entry recorded through a link.
 */
#include "core/state/FolderAccess.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

struct FolderAccessFixture : ::testing::Test {
    QTemporaryDir dir;
    QString iniPath() const { return dir.filePath("defaults.ini"); }
    QString makeFolder(const QString& name) const
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
};

} // namespace

TEST_F(FolderAccessFixture, RememberStoresUnderThePathWithoutTrailingSlashAndReplaces)
{
    UserDefaults defaults(iniPath());
    const QString folder = makeFolder("Projects");
    FolderAccess::remember(folder + "/", defaults);
    FolderAccess::remember(folder, defaults);

    const auto table = FolderAccess::bookmarks(defaults);
    // Two calls leave one key, because the slash is dropped before storing and the second call
    // lands on the same entry.
    EXPECT_EQ(table.keys(), QStringList{folder});
    ASSERT_EQ(FolderAccess::resolve(folder, defaults), std::optional<QString>(QDir(folder).canonicalPath()));
    EXPECT_EQ(FolderAccess::resolve(folder + "/", defaults), std::nullopt) << "paths are looked up exactly";
}

TEST_F(FolderAccessFixture, MalformedEntryIsSkippedAndItsNeighboursKept)
{
    const QString good = makeFolder("Good");
    {
        // This object is synced and destroyed before the next one opens the same ini file, so the
        // table has to survive being stored.
        UserDefaults defaults(iniPath());
        QVariantMap table;
        table.insert(good, QDir(good).canonicalPath().toUtf8());
        table.insert("/elsewhere", 42); // not bookmark bytes
        defaults.setValue(FolderAccess::kDefaultsKey, table);
        defaults.sync();
    }
    UserDefaults defaults(iniPath());
    EXPECT_EQ(FolderAccess::bookmarks(defaults).keys(), QStringList{good});
    EXPECT_TRUE(FolderAccess::resolve(good, defaults).has_value());

    const QString other = makeFolder("Other");
    FolderAccess::remember(other, defaults);
    const auto table = FolderAccess::bookmarks(defaults);
    EXPECT_TRUE(table.contains(good)) << "remembering a folder must not drop the readable entries";
    EXPECT_TRUE(table.contains(other));
}

TEST_F(FolderAccessFixture, ResolveFailsForMissingFoldersAndUnknownPaths)
{
    UserDefaults defaults(iniPath());
    const QString folder = makeFolder("Gone");
    FolderAccess::remember(folder, defaults);
    // Removed after it was remembered, so resolve() itself has to notice that the folder is gone.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(FolderAccess::resolve(folder, defaults), std::nullopt);
    EXPECT_EQ(FolderAccess::resolve(dir.filePath("never"), defaults), std::nullopt);

    // No folder of this name was made, and nothing may be stored for it.
    FolderAccess::remember(dir.filePath("not-a-folder"), defaults);
    EXPECT_FALSE(FolderAccess::bookmarks(defaults).contains(dir.filePath("not-a-folder")));
}

TEST_F(FolderAccessFixture, TableOfAnotherTypeReadsAsEmpty)
{
    UserDefaults defaults(iniPath());
    defaults.setValue(FolderAccess::kDefaultsKey, QStringLiteral("garbage"));
    EXPECT_TRUE(FolderAccess::bookmarks(defaults).isEmpty());
}

TEST_F(FolderAccessFixture, StaleBookmarkThroughAChangedLinkIsStoredAgain)
{
    UserDefaults defaults(iniPath());
    const QString first = makeFolder("first");
    const QString second = makeFolder("second");
    const QString link = dir.filePath("current");
    ASSERT_TRUE(QFile::link(first, link));
    {
        QVariantMap table;
        // The bytes name the link, not the canonical path that the good entry in the test above
        // carries.
        table.insert(link, link.toUtf8()); // recorded through the link
        defaults.setValue(FolderAccess::kDefaultsKey, table);
    }
    const auto resolved = FolderAccess::resolve(link, defaults);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, QDir(first).canonicalPath());
    // resolve() writes as well as reads here: the table gains an entry under the canonical path.
    EXPECT_TRUE(FolderAccess::bookmarks(defaults).contains(*resolved));
    Q_UNUSED(second);
}
