// Installed applications with their leftovers, and the data of removed ones.

#include "core/apps/AppInventory.hpp"
#include "core/apps/OrphanFinder.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace qv;
using namespace qvtest;

namespace {

// Wraps the given keys in a complete property list. An empty body still gives a valid one, with no
// identifier or version in it.
QByteArray plist(const QString& body)
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
            "</dict>\n</plist>\n")
        .toUtf8();
}

// Sets both file times to the given number of days ago. Call it after the contents are written,
// because creating an entry in a folder renews that folder's modification time. A failed assertion
// here leaves this helper but not the calling test.
void backdate(const QString& path, int days)
{
    const time_t when = time(nullptr) - time_t(days) * 86'400;
    struct utimbuf times {when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0) << path.toStdString();
}

} // namespace

TEST(AppInventory, ListsBundlesWithTheirInfoAndLeftovers)
{
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    const QString apps = dir.filePath("Applications");
    // The identifier has capitals while the data folders below are in lower case, so the match has
    // to ignore case. The array checks that a nested value does not disturb the reading of the
    // plain keys.
    ASSERT_TRUE(writeFile(apps + "/Editor.app/Contents/Info.plist",
                          plist("<key>CFBundleIdentifier</key><string>com.Example.Editor</string>\n"
                                "<key>CFBundleVersion</key><string>77</string>\n"
                                "<key>LSItems</key><array><string>nested</string></array>\n")));
    ASSERT_TRUE(writeFile(apps + "/Editor.app/Contents/MacOS/editor", QByteArray(20000, 'e')));
    // An unreadable property list does not drop the bundle: Viewer is still listed, without
    // identifier or version.
    ASSERT_TRUE(writeFile(apps + "/Viewer.app/Contents/Info.plist", "not a property list"));
    ASSERT_TRUE(writeFile(apps + "/Notes.APP/Contents/Info.plist", plist("")));
    ASSERT_TRUE(writeFile(apps + "/readme.txt", "x"));
    ASSERT_TRUE(writeFile(home + "/Library/Application Support/com.example.editor/data", QByteArray(9000, 'd')));
    ASSERT_TRUE(writeFile(home + "/Library/Preferences/com.example.editor.plist", "p"));
    ASSERT_TRUE(writeFile(home + "/Library/Caches/Editor/c", QByteArray(3000, 'c')));
    // This folder extends the identifier with ".old" and the next one sits in Group Containers;
    // neither may be claimed as Editor's.
    ASSERT_TRUE(writeFile(home + "/Library/Caches/com.example.editor.old/c", "c"));
    ASSERT_TRUE(writeFile(home + "/Library/Group Containers/com.example.editor/g", "g"));

    // The second folder does not exist and must add nothing, without spoiling the results of the
    // first.
    const std::vector<InstalledApp> found = AppInventory::discover(home, {apps, dir.filePath("missing")});
    ASSERT_EQ(found.size(), 2u) << "only entries ending exactly in .app";
    const InstalledApp& editor = found[0];
    EXPECT_EQ(editor.name, "Editor");
    EXPECT_EQ(editor.path, apps + "/Editor.app");
    EXPECT_EQ(editor.bundleIdentifier.value_or(""), "com.Example.Editor");
    EXPECT_EQ(editor.version.value_or(""), "77") << "CFBundleVersion when there is no short version";
    // A lower bound, since space on disk is counted in blocks and the bundle holds its property
    // list as well.
    EXPECT_GE(editor.bundleSize, 20000);
    std::vector<std::pair<QString, QString>> leftovers;
    for (const auto& leftover : editor.leftovers) {
        leftovers.push_back({leftover.path.section('/', -2), leftover.category});
    }
    // The data was written with 9000, 3000 and 1 bytes, which gives this order. Caches/Editor
    // matches by name alone and so carries the note, while the other two match the identifier.
    const std::vector<std::pair<QString, QString>> expected{
        {"Application Support/com.example.editor", "Application Support"},
        {"Caches/Editor", "Caches (name match — review association)"},
        {"Preferences/com.example.editor.plist", "Preferences"}};
    EXPECT_EQ(leftovers, expected) << "largest first; no partial names, no group containers";
    EXPECT_EQ(found[1].name, "Viewer");
    EXPECT_FALSE(found[1].bundleIdentifier);
    EXPECT_FALSE(found[1].version);
}

TEST(AppInventory, SizesCountFilesButNotNestedPackagesOrLinkTargets)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("f");
    ASSERT_TRUE(writeFile(folder + "/a", QByteArray(8192, 'a')));
    // The 100000 bytes can be reached in two ways, inside the nested package and through the link.
    // Counting either one breaks the upper bound below.
    ASSERT_TRUE(writeFile(folder + "/Inner.app/big", QByteArray(100000, 'b')));
    ASSERT_TRUE(QFile::link(folder + "/Inner.app/big", folder + "/link"));
    const qint64 size = AppInventory::allocatedSize(folder);
    EXPECT_GE(size, 8192);
    EXPECT_LT(size, 100000) << "the nested package and the link's target are not counted";
    EXPECT_EQ(AppInventory::allocatedSize(dir.filePath("missing")), 0);
}

TEST(OrphanFinder, FindsOldUnclaimedReverseDNSData)
{
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    const QString lib = home + "/Library";
    // Three MiB is 3145728 bytes, above the 2097152 passed to the scan, so size does not decide
    // any case in the table.
    const QByteArray big(3 * 1024 * 1024, 'x');
    const struct {
        QString path;
        int ageDays;
        bool reported;
        const char* why;
    } cases[] = {
        {lib + "/Application Support/com.gone.tool", 90, true, "old, large and unclaimed"},
        {lib + "/Caches/com.gone.tool.helper", 90, true, "same bundle root"},
        {lib + "/Preferences/net.other.app.plist", 90, true, "a property list counts by its name"},
        {lib + "/Caches/com.gone.fresh", 10, false, "modified recently"},
        {lib + "/Caches/com.apple.Safari", 90, false, "protected"},
        {lib + "/Caches/com.example.editor.cache", 90, false, "claimed by an installed identifier"},
        {lib + "/Caches/org.maker.toolbox", 90, false, "claimed by an installed name"},
        {lib + "/Caches/NotReverseDNS", 90, false, "not a reverse-DNS name"},
    };
    for (const auto& c : cases) {
        // A preference is a single file, while the other cases are folders holding one large file.
        // The date is set on the path that the scan judges, after its contents exist.
        ASSERT_TRUE(c.path.endsWith(".plist") ? writeFile(c.path, big) : writeFile(c.path + "/blob", big));
        backdate(c.path, c.ageDays);
    }
    // Old enough and unclaimed, but one byte long, so the size limit is what keeps it out.
    ASSERT_TRUE(writeFile(lib + "/Caches/com.tiny.thing/blob", "t"));
    backdate(lib + "/Caches/com.tiny.thing", 90);

    InstalledApp editor;
    // With the space removed and case ignored this is "toolbox", the last part of
    // org.maker.toolbox, so the name alone claims that folder.
    editor.name = "Tool Box";
    editor.bundleIdentifier = QString("com.Example.Editor");
    // The last argument is the least age in days: entries of 90 days pass and the one of 10 days
    // does not.
    const std::vector<OrphanGroup> groups = OrphanFinder::scan({editor}, home, 2'097'152, 60);
    QStringList reported;
    for (const OrphanGroup& group : groups) {
        for (const OrphanLeftover& item : group.items) {
            reported << item.path;
        }
    }
    for (const auto& c : cases) {
        EXPECT_EQ(reported.contains(c.path), c.reported) << c.why;
    }
    EXPECT_FALSE(reported.contains(lib + "/Caches/com.tiny.thing")) << "below the size limit";
    ASSERT_FALSE(groups.empty());
    // com.gone.tool and com.gone.tool.helper reduce to the same root, so the folders from
    // Application Support and Caches form one group of two.
    EXPECT_EQ(groups[0].bundleID.value_or(""), "com.gone.tool");
    EXPECT_EQ(groups[0].title, "Tool");
    EXPECT_EQ(groups[0].items.size(), 2u);
}

TEST(OrphanFinder, TitlesAndBundleRoots)
{
    // A root keeps the first three parts of an identifier; one that has just three comes back
    // unchanged.
    EXPECT_EQ(OrphanFinder::bundleRoot("com.example.tool.cachedata"), "com.example.tool");
    EXPECT_EQ(OrphanFinder::bundleRoot("com.example.tool"), "com.example.tool");
    // The title is normally the last part with a capital. "io.github.app" passes over "app" and
    // gives Github, and "net.example.12345" passes over the digits and gives Example. In
    // "dev.co.io" no part serves as a name, so the whole text is used.
    const std::pair<const char*, const char*> titles[] = {
        {"com.example.tool", "Tool"},           {"net.example.Pizarra", "Pizarra"},
        {"org.example.Radiola", "Radiola"},     {"io.github.app", "Github"},
        {"net.example.12345", "Example"},       {"abcde12345.com.example", "Example"},
        {"dev.co.io", "Dev.co.io"}};
    for (const auto& [root, title] : titles) {
        EXPECT_EQ(OrphanFinder::prettyName(root), title) << root;
    }
}
