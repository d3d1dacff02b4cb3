// The one settings file: where it lives, and the older file beside it that
// is folded in once without losing a key.

#include "core/foundation/UserDefaults.hpp"
#include "core/opportunities/QuickWinDetector.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Built from the environment at each call, so the tests depend on XDG_CONFIG_HOME being set for
// the test process.
QString settingsFolder() { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/Quorvane"; }

// Reads raw bytes past the settings parser. A file that cannot be opened gives an empty array,
// which fails the comparisons below since they expect some text.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(UserDefaultsTest, TheStandardDefaultsLiveInTheConfFile)
{
    UserDefaults defaults;
    EXPECT_EQ(defaults.fileName(), settingsFolder() + "/Quorvane.conf");
    defaults.setValue("themeID", "graphite");
    // Settings are written to disk lazily, so without the sync the raw read below could miss the
    // new value.
    defaults.sync();
    EXPECT_TRUE(contents(settingsFolder() + "/Quorvane.conf").contains("themeID=graphite"));
    EXPECT_FALSE(QFileInfo::exists(settingsFolder() + "/Quorvane.ini"));
}

TEST(UserDefaultsTest, AnOlderIniFileIsFoldedInOnceAndKeysAlreadyInTheConfFileWin)
{
    const QString ini = settingsFolder() + "/Quorvane.ini";
    // Covers the forms that could be lost in a copy: a key that clashes with the conf file, a
    // string with escaped quotes, a boolean, and a byte array inside a group that starts with a
    // zero byte.
    const QByteArray older = "[General]\nthemeID=ocean\nrecentScans.v1=\"[{\\\"path\\\":\\\"/a\\\"}]\"\n"
                             "crashReporting.v1=true\n\n[window]\ngeometry=@ByteArray(\\0\\x1\\xff)\n";
    ASSERT_TRUE(qvtest::writeFile(ini, older));
    ASSERT_TRUE(qvtest::writeFile(settingsFolder() + "/Quorvane.conf", "[General]\nthemeID=graphite\n"));

    {
        UserDefaults defaults;
        EXPECT_EQ(defaults.value("themeID").toString(), "graphite") << "the conf file's own value wins";
        EXPECT_EQ(defaults.value("recentScans.v1").toString(), "[{\"path\":\"/a\"}]");
        EXPECT_TRUE(defaults.boolValue("crashReporting.v1"));
        EXPECT_EQ(defaults.value("window/geometry").toByteArray(), QByteArray("\0\x01\xff", 3));
    }
    EXPECT_FALSE(QFileInfo::exists(ini));
    EXPECT_EQ(contents(ini + ".migrated"), older) << "the older file is kept aside unchanged";

    // The keys are in the conf file itself, so a later start reads them without the older file.
    UserDefaults again;
    EXPECT_EQ(again.value("recentScans.v1").toString(), "[{\"path\":\"/a\"}]");
    EXPECT_EQ(again.value("window/geometry").toByteArray(), QByteArray("\0\x01\xff", 3));
    // The exact list also rules out temporary or lock files left by the fold.
    EXPECT_EQ(QDir(settingsFolder()).entryList(QDir::Files),
              (QStringList{"Quorvane.conf", "Quorvane.ini.migrated"}));
}

TEST(UserDefaultsTest, AnIniFileThatAppearsAgainIsFoldedInWithoutReplacingTheFirstOneSetAside)
{
    const QString ini = settingsFolder() + "/Quorvane.ini";
    ASSERT_TRUE(qvtest::writeFile(ini, "[General]\nfirst=1\n"));
    // This object is destroyed at once. Constructing it is enough to fold the file in and set it
    // aside.
    UserDefaults{};
    ASSERT_TRUE(qvtest::writeFile(ini, "[General]\nsecond=2\n"));
    UserDefaults defaults;
    EXPECT_EQ(defaults.value("first").toInt(), 1);
    EXPECT_EQ(defaults.value("second").toInt(), 2);
    EXPECT_FALSE(QFileInfo::exists(ini));
    EXPECT_EQ(contents(ini + ".migrated"), "[General]\nfirst=1\n");
    // The plain suffix is taken by the first file, so the second one gets a number and both
    // survive.
    EXPECT_EQ(contents(ini + ".migrated-2"), "[General]\nsecond=2\n");
}

// The documented switch for the extended developer rules, written by hand in
// either file, turns them off.
TEST(UserDefaultsTest, TheExtendedRulesKeyWrittenInTheSettingsFileTurnsThemOff)
{
    const struct {
        const char* file;
        QByteArray text;
        bool enabled;
    } cases[] = {
        {"Quorvane.conf", "[General]\ndeveloperInventory.extendedRules.v1=false\n", false},
        {"Quorvane.conf", "[General]\ndeveloperInventory.extendedRules.v1=true\n", true},
        {"Quorvane.conf", "[General]\nthemeID=graphite\n", true},
        {"Quorvane.ini", "[General]\ndeveloperInventory.extendedRules.v1=false\n", false},
    };
    for (const auto& c : cases) {
        // Removes the conf file and the files set aside by the row before, so a leftover key
        // cannot decide the next result.
        QDir(settingsFolder()).removeRecursively();
        ASSERT_TRUE(qvtest::writeFile(settingsFolder() + "/" + c.file, c.text));
        // The third row shows the default: without the key the rules are on. The last row reaches
        // the flag through the fold of the older file.
        EXPECT_EQ(DeveloperInventoryFlags::extendedRulesEnabled(), c.enabled) << c.file << " " << c.text.constData();
    }
}
