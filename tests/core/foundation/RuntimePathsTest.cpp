/*
 * Checks how data, log and shared-data folders follow from the XDG environment variables and the
 * folders found on disk, and how preferences of an earlier settings domain reach the current one.
 * The folder tests compare the answers with paths built from temporary directories or from the
 * environment of the test process. The migration tests feed a plain map into a UserDefaults bound
 * to a temporary file, so source and target stay under the test's control. A marker key in the
 * target links the runs: once it is set, a further run copies nothing.
 */
#include "core/foundation/UserDefaults.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

using namespace qv;

TEST(RuntimePathsTest, DataDirectoryPrefersAnExistingEarlierFolder)
{
    struct Case {
        const char* name;
        bool makeLegacyFolder;
        bool makeLegacyFile;
        bool makeCurrentFolder;
        const char* expected;
    };
    // The earlier name wins even beside the current one, because that is where existing data lies.
    // A plain file of that name does not count, so the fourth row falls back to Quorvane.
    const Case cases[] = {
        {"nothing there", false, false, false, "Quorvane"},
        {"earlier folder", true, false, false, "Tessmoor"},
        {"both folders", true, false, true, "Tessmoor"},
        {"earlier name is a file", false, true, false, "Quorvane"},
        {"only current", false, false, true, "Quorvane"},
    };
    for (const Case& c : cases) {
        // A fresh directory for each row keeps a folder made for one case out of the next.
        QTemporaryDir support;
        if (c.makeLegacyFolder) {
            QDir(support.path()).mkdir("Tessmoor");
        }
        if (c.makeLegacyFile) {
            qvtest::writeFile(support.filePath("Tessmoor"), "not a folder");
        }
        if (c.makeCurrentFolder) {
            QDir(support.path()).mkdir("Quorvane");
        }
        EXPECT_EQ(RuntimePaths::dataDirectory(support.path()), support.filePath(c.expected)) << c.name;
        // Rows that made the current folder themselves are exempt, since it exists there anyway.
        EXPECT_FALSE(QFileInfo::exists(support.filePath("Quorvane")) && !c.makeCurrentFolder)
            << c.name << ": the choice must not create the folder";
    }
}

TEST(RuntimePathsTest, PersistedDirectoryFollowsXdgDataHome)
{
    const QString expected = qEnvironmentVariable("XDG_DATA_HOME") + "/Quorvane";
    EXPECT_EQ(RuntimePaths::persistedDataDirectory(), expected);
    EXPECT_EQ(RuntimePaths::logsDirectory(), qEnvironmentVariable("XDG_STATE_HOME") + "/Quorvane/Logs");

    // By the rule tested above, this folder would now win. The unchanged answer shows that the
    // first choice is held for as long as XDG_DATA_HOME keeps its value.
    ASSERT_TRUE(QDir().mkpath(qEnvironmentVariable("XDG_DATA_HOME") + "/Tessmoor"));
    EXPECT_EQ(RuntimePaths::persistedDataDirectory(), expected) << "a folder made later does not move the data";

    QTemporaryDir other; // the test's environment is restored when it ends
    // Here the earlier folder exists before the first question about this data home, so it is
    // chosen.
    ASSERT_TRUE(QDir().mkpath(other.filePath("Tessmoor")));
    ::setenv("XDG_DATA_HOME", other.path().toLocal8Bit().constData(), 1);
    EXPECT_EQ(RuntimePaths::persistedDataDirectory(), other.filePath("Tessmoor")) << "a new data home is followed";
}

TEST(RuntimePathsTest, SharedDataFoldersKeepOnlyAbsoluteEntries)
{
    const char* before = ::getenv("XDG_DATA_DIRS");
    // The value is copied because later setenv calls may invalidate the pointer from getenv. The
    // optional keeps unset apart from set but empty, so the guard can restore either state.
    const std::optional<QByteArray> saved = before ? std::optional<QByteArray>(before) : std::nullopt;
    const auto restore = qScopeGuard([&] {
        saved ? ::setenv("XDG_DATA_DIRS", saved->constData(), 1) : ::unsetenv("XDG_DATA_DIRS");
    });
    const QStringList standard{"/usr/local/share", "/usr/share"};
    const struct {
        const char* value; // nullptr: unset
        QStringList dirs;
    } cases[] = {
        {nullptr, standard},
        {"", standard},
        {"relative:also/relative", standard},
        {"/opt/share/:relative::/var/lib/flatpak/exports/share", {"/opt/share", "/var/lib/flatpak/exports/share"}},
    };
    // In the last row the value splits into four entries: the relative and the empty one are
    // dropped, the trailing slash of /opt/share/ is trimmed and the order stays. If no absolute
    // entry is left, the standard pair is used.
    for (const auto& c : cases) {
        if (c.value) {
            ::setenv("XDG_DATA_DIRS", c.value, 1);
        } else {
            ::unsetenv("XDG_DATA_DIRS");
        }
        EXPECT_EQ(RuntimePaths::xdgDataDirs(), c.dirs) << (c.value ? c.value : "(unset)");
    }
}

TEST(RuntimePathsTest, MigrationCopiesMissingKeysOnceAndCurrentValuesWin)
{
    QTemporaryDir dir;
    UserDefaults target(dir.filePath("Quorvane.conf"));
    target.setValue("themeID", "ocean");
    const QVariantMap legacy{{"themeID", "paper"},
                             {"recentScans.v1", QByteArray("[1,2]")},
                             {"folderBookmarks.v1", QVariantMap{{"/a", QByteArray("x")}}},
                             {"crashReporting.v1", true},
                             {"unrelated", 5}};
    RuntimePaths::migratePreferences(legacy, target);
    EXPECT_EQ(target.value("themeID").toString(), "ocean");
    EXPECT_EQ(target.value("recentScans.v1").toByteArray(), QByteArray("[1,2]"));
    EXPECT_TRUE(target.contains("folderBookmarks.v1"));
    EXPECT_TRUE(target.boolValue("crashReporting.v1"));
    EXPECT_FALSE(target.contains("unrelated"));
    EXPECT_TRUE(target.boolValue("quorvane.identityMigration.v1"));

    // The marker stops a second run even after values were removed.
    target.remove("recentScans.v1");
    RuntimePaths::migratePreferences(legacy, target);
    EXPECT_FALSE(target.contains("recentScans.v1"));

    // Survives a reload from disk.
    target.sync();
    UserDefaults reloaded(dir.filePath("Quorvane.conf"));
    EXPECT_TRUE(reloaded.boolValue("quorvane.identityMigration.v1"));
    EXPECT_EQ(reloaded.value("themeID").toString(), "ocean");
}

TEST(RuntimePathsTest, MigrationSetsTheMarkerEvenWithNothingToCopy)
{
    QTemporaryDir dir;
    UserDefaults target(dir.filePath("Quorvane.conf"));
    // An empty source still counts as a finished run, so values that turn up later are not copied.
    RuntimePaths::migratePreferences({}, target);
    EXPECT_TRUE(target.boolValue("quorvane.identityMigration.v1"));
}

TEST(RuntimePathsTest, EarlierDomainIsReadFromItsOwnSettingsFile)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The identifier com.tessmoor.app is resolved to this folder and file, and keys under
    // [General] come back without a group prefix.
    qvtest::writeFile(config + "/Tessmoor/Tessmoor.conf", "[General]\nthemeID=graphite\n");
    const QVariantMap values = UserDefaults::persistentDomain("com.tessmoor.app");
    EXPECT_EQ(values.value("themeID").toString(), "graphite");
    EXPECT_TRUE(UserDefaults::persistentDomain("com.nothing.app").isEmpty());
}

TEST(RuntimePathsTest, PreferenceMigrationNeedsTheApplicationIdentifier)
{
    // The test process carries no identifier: nothing is read or written.
    RuntimePaths::preferenceMigration();
    // Without a path this opens the standard settings, where a migration that had run would have
    // left its marker.
    UserDefaults defaults;
    EXPECT_FALSE(defaults.contains("quorvane.identityMigration.v1"));
}
