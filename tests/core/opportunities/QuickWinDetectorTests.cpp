// The developer rule set over in-memory trees: home-relative places,
// manifest-backed folders, topmost matches, large media and the order.

#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/UserDefaults.hpp"
#include "core/opportunities/QuickWinDetector.hpp"
#include "core/scan/DiskScanner.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Feeds trees to QuickWinDetector::detect and checks which rules answer, with which paths, sizes
// and consequences. Most trees are built in memory from homeFile and homeFolder; one test writes a
// home folder to disk and scans it, with HOME pointed there. Matching paths are gathered into one
// finding per rule, and the local find picks a finding by its rule. The switch for extended rules
// is passed to detect as an argument, so the tests of detect do not depend on the stored setting.
DiskNodePtr homeFile(const QString& path, qint64 size)
{
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .logicalSize = size, .allocatedSize = size, .fileCount = 1});
}

// A folder's size is the sum of its direct children plus extra. The children already carry their
// own sums, so sizes add up from the leaves to the root. The extra amount gives a folder without
// children a size, which it needs to be reported.
DiskNodePtr homeFolder(const QString& path, std::vector<DiskNodePtr> children, qint64 extra = 0)
{
    qint64 size = extra;
    // The sizes are read before the children are moved into the new node below.
    for (const auto& c : children) {
        size += c->allocatedSize;
    }
    return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                             .isDirectory = true, .logicalSize = size, .allocatedSize = size, .fileCount = 1,
                             .children = std::move(children)});
}

// The result points into the vector, so the vector has to outlive it. It is null when the rule
// found nothing, and callers assert that before they read further.
const QuickWin* find(const std::vector<QuickWin>& wins, const QString& ruleID)
{
    for (const QuickWin& win : wins) {
        if (win.ruleID == ruleID) {
            return &win;
        }
    }
    return nullptr;
}

// Points HOME at a folder for the life of the guard.
class HomeGuard {
public:
    // The old value is saved before it is overwritten, because the members are initialised before
    // the body runs.
    explicit HomeGuard(const QString& home) : saved_(qgetenv("HOME")) { qputenv("HOME", QFile::encodeName(home)); }
    // Also runs when a failed assertion leaves the test early, so later tests get their home
    // folder back.
    ~HomeGuard() { qputenv("HOME", saved_); }
    // A copy would put HOME back a second time, possibly while the first guard is still in use.
    HomeGuard(const HomeGuard&) = delete;
    HomeGuard& operator=(const HomeGuard&) = delete;

private:
    QByteArray saved_;
};

} // namespace

// The rest of the path counts once "/home" and a user's name have been taken off. The match is
// case-sensitive and starts at the root, so a backup that contains a home folder gives nothing.
// The home folder itself has no rest, and "Shared" is not taken for a user.
TEST(QuickWinDetector, HomeRelativePathsAcceptAnyUsersHomeOnly)
{
    // The current home is accepted wherever it lies, so the last two cases hold even when it is
    // not below /home.
    const QString home = QDir::homePath();
    const struct {
        QString path;
        std::optional<QString> expected;
    } cases[] = {
        {"/home/someone/.npm/_npx", ".npm/_npx"},
        {"/home/someone/Downloads", "Downloads"},
        {"/home/someone", std::nullopt},
        {"/home/Shared/Downloads", std::nullopt},
        {"/Home/someone/Downloads", std::nullopt},
        {"/media/backup/home/someone/Downloads", std::nullopt},
        {home + "/Library/Caches/CocoaPods", "Library/Caches/CocoaPods"},
        {home, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuickWinDetector::homeRelativePath(c.path), c.expected) << c.path.toStdString();
    }
}

TEST(QuickWinDetector, RulesMatchTheirPlacesAndKeepTheTopmostFolders)
{
    const QString h = "/home/ana";
    // A package.json lies beside this folder too, so it would match the rule by itself. It is
    // dropped because a folder above it already matched.
    const DiskNodePtr nested = homeFolder(h + "/p/node_modules/x/node_modules", {homeFile(h + "/p/node_modules/x/node_modules/i", 100)});
    const DiskNodePtr tree = homeFolder(
        h, {homeFolder(h + "/Downloads", {homeFile(h + "/Downloads/setup.bin", 5000)}),
            homeFolder(h + "/Desktop", {homeFolder(h + "/Desktop/Downloads", {homeFile(h + "/Desktop/Downloads/a", 9000)})}),
            homeFolder(h + "/p", {homeFile(h + "/p/package.json", 1),
                              homeFolder(h + "/p/node_modules",
                                     {homeFolder(h + "/p/node_modules/x", {homeFile(h + "/p/node_modules/x/package.json", 1),
                                                                        nested})})}),
            homeFolder("/home/ana/q", {homeFolder(h + "/q/Node_Modules", {homeFile(h + "/q/Node_Modules/z", 50)}),
                                   homeFile(h + "/q/package.json", 1)}),
            homeFolder(h + "/Library", {homeFolder(h + "/Library/Caches", {homeFolder(h + "/Library/Caches/CocoaPods",
                                                                           {homeFile(h + "/Library/Caches/CocoaPods/p", 700)})})}),
            homeFolder(h + "/.ollama", {homeFolder(h + "/.ollama/models", {homeFile(h + "/.ollama/models/m", 3000)})})});

    // With the extended rules off, so the findings expected below come from the basic set.
    const std::vector<QuickWin> wins = QuickWinDetector::detect(*tree, false);
    std::vector<QString> order;
    for (const QuickWin& win : wins) {
        order.push_back(win.ruleID);
    }
    // The sizes behind this order are 5000, 3000, 700 and 101. Node_Modules has a package.json
    // beside it and fails on its capitals alone; Desktop/Downloads fails because it is not
    // directly in the home folder.
    const std::vector<QString> expected{"personal.downloads", "ollama.models", "cocoapods.cache", "node.nodeModules"};
    EXPECT_EQ(order, expected) << "largest first; Desktop/Downloads and Node_Modules match nothing";

    const QuickWin* modules = find(wins, "node.nodeModules");
    ASSERT_TRUE(modules);
    EXPECT_EQ(modules->paths, QStringList{h + "/p/node_modules"}) << "only the outer folder is kept";
    // One byte for the inner package.json and 100 for the file in the nested folder. Adding the
    // nested folder again would give 201.
    EXPECT_EQ(modules->size, 101) << "the nested folder is not counted twice";
    EXPECT_EQ(modules->consequence, CleanupConsequence::uniqueArtifact);
    const QuickWin* models = find(wins, "ollama.models");
    ASSERT_TRUE(models);
    EXPECT_EQ(models->consequence, CleanupConsequence::toolManaged) << "tool-managed cleanup wins";
    EXPECT_EQ(models->owner, "Ollama");
    // Counts the matched places, here the models folder.
    EXPECT_EQ(models->itemCount, 1);
}

TEST(QuickWinDetector, LargeMediaNeedsAMediaTypeAndTwoHundredFiftyMebibytes)
{
    // The limit is inclusive: movie.MOV has exactly this size and matches, while short.mov is one
    // byte smaller and does not.
    const qint64 limit = QuickWinDetector::kLargeMediaBytes;
    // The archive and the file without an ending are four times the limit, so their type is what
    // keeps them out. The capitals in .MOV make no difference.
    const DiskNodePtr tree = homeFolder("/data", {homeFile("/data/movie.MOV", limit), homeFile("/data/short.mov", limit - 1),
                                              homeFile("/data/backup.zip", 4 * limit), homeFile("/data/raw", 4 * limit),
                                              homeFile("/data/song.mp3", 2 * limit)});
    const std::vector<QuickWin> wins = QuickWinDetector::detect(*tree, true);
    ASSERT_EQ(wins.size(), 1u);
    EXPECT_EQ(wins[0].ruleID, "media.large");
    // Within a finding the larger item comes first, so the song of twice the limit stands before
    // the movie, and together they make 3 * limit.
    EXPECT_EQ(wins[0].paths, (QStringList{"/data/song.mp3", "/data/movie.MOV"}));
    EXPECT_EQ(wins[0].size, 3 * limit);
    EXPECT_EQ(wins[0].consequence, CleanupConsequence::uniqueArtifact);
}

TEST(QuickWinDetector, EmptyOrZeroSizedMatchesYieldNothing)
{
    EXPECT_TRUE(QuickWinDetector::detect(*homeFolder("/data", {}), true).empty());
    // Downloads is in the right place for its rule, but it holds 0 bytes, and a finding with
    // nothing to gain is not reported.
    const DiskNodePtr empty = homeFolder("/home/ana", {homeFolder("/home/ana/Downloads", {})});
    EXPECT_TRUE(QuickWinDetector::detect(*empty, true).empty());
}

TEST(QuickWinDetector, ExtendedRulesFlagReadsABooleanAndDefaultsToOn)
{
    UserDefaults defaults;
    // Clears what an earlier run may have stored, so the next check sees the default.
    defaults.remove("developerInventory.extendedRules.v1");
    EXPECT_TRUE(DeveloperInventoryFlags::extendedRulesEnabled());
    defaults.setValue("developerInventory.extendedRules.v1", false);
    // Writes the value out before the flag is read, since the reader does not get this defaults
    // object passed to it.
    defaults.sync();
    EXPECT_FALSE(DeveloperInventoryFlags::extendedRulesEnabled());
    defaults.setValue("developerInventory.extendedRules.v1", "off");
    defaults.sync();
    EXPECT_TRUE(DeveloperInventoryFlags::extendedRulesEnabled()) << "text that is not a Boolean counts as unset";
    // Leaves no stored value behind that would change the default for later tests.
    defaults.remove("developerInventory.extendedRules.v1");
    defaults.sync();
}

TEST(QuickWinDetector, ExtendedRulesTakePartOnlyWhenSwitchedOn)
{
    const QString h = "/home/bo";
    // A folder with a single file inside, so the folder's size is exactly the given one.
    const auto dir = [](const QString& path, qint64 size) { return homeFolder(path, {homeFile(path + "/f", size)}); };
    // Claimed from two sides: pyvenv.cfg marks a virtual environment, and Cargo.toml beside the
    // folder marks a Rust target. It must be reported once, as the target.
    const DiskNodePtr venv = homeFolder(h + "/work/target", {homeFile(h + "/work/target/pyvenv.cfg", 5), homeFile(h + "/work/target/x", 90)});
    // Has the same marker file, but below Library, where the rule for virtual environments does
    // not apply.
    const DiskNodePtr libraryVenv = homeFolder(h + "/Library/Application Support/tool/venv",
                                           {homeFile(h + "/Library/Application Support/tool/venv/pyvenv.cfg", 5)});
    const DiskNodePtr tree = homeFolder(
        h, {dir(h + "/.lmstudio/models", 100), dir(h + "/.cache/lm-studio/models", 50),
            homeFolder(h + "/miniforge3", {homeFolder(h + "/miniforge3/envs", {dir(h + "/miniforge3/envs/tools", 70)})}),
            homeFolder(h + "/.codex", {homeFile(h + "/.codex/logs_1.sqlite-wal", 40), dir(h + "/.codex/logs_2.sqlite-wal", 30)}),
            dir(h + "/Library/Application Support/Code/CachedData", 20),
            dir(h + "/Library/Application Support/Code/User", 20), dir(h + "/.claude/projects", 10),
            homeFile(h + "/.claude.json", 3), homeFolder(h + "/work", {homeFile(h + "/work/Cargo.toml", 1), venv}), libraryVenv,
            dir(h + "/Library/Caches/pip", 60)});

    const std::vector<QuickWin> off = QuickWinDetector::detect(*tree, false);
    EXPECT_TRUE(off.empty()) << "only extended rules match this tree";

    const std::vector<QuickWin> on = QuickWinDetector::detect(*tree, true);
    const QuickWin* lmstudio = find(on, "lmstudio.models");
    ASSERT_TRUE(lmstudio);
    // The two model folders lie in different places but belong to one rule, so they become one
    // finding with two items.
    EXPECT_EQ(lmstudio->itemCount, 2);
    const QuickWin* conda = find(on, "python.condaEnvs");
    ASSERT_TRUE(conda);
    // The envs folder is reported as a whole, not the single environment inside it.
    EXPECT_EQ(conda->paths, QStringList{h + "/miniforge3/envs"});
    const QuickWin* codexLogs = find(on, "ai.codexSQLiteLogs");
    ASSERT_TRUE(codexLogs);
    // logs_2.sqlite-wal has a fitting name but is a folder in this tree, so it is left out.
    EXPECT_EQ(codexLogs->paths, QStringList{h + "/.codex/logs_1.sqlite-wal"}) << "files only";
    EXPECT_EQ(codexLogs->consequence, CleanupConsequence::toolManaged);
    const QuickWin* caches = find(on, "ai.cursorCaches");
    ASSERT_TRUE(caches);
    // The User folder beside it has the same size and must stay out, so the rule picks cache
    // folders by name and does not take the whole Code folder.
    EXPECT_EQ(caches->paths, QStringList{h + "/Library/Application Support/Code/CachedData"});
    ASSERT_TRUE(find(on, "ai.claudeCode"));
    // The file .claude.json next to this folder is not part of the finding.
    EXPECT_EQ(find(on, "ai.claudeCode")->paths, QStringList{h + "/.claude/projects"});
    const QuickWin* target = find(on, "rust.targetDir");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->paths, QStringList{h + "/work/target"});
    EXPECT_FALSE(find(on, "python.venv")) << "a target folder is never a virtual environment here, nor one in Library";
    ASSERT_TRUE(find(on, "python.pipCache"));
}

// Each row pairs a place the rule must find with a similar path it must leave alone, usually the
// same folder deeper in the home. Both are written to disk, so a rule that matched by folder name
// alone would report the second as well.
TEST(QuickWinDetector, ToolCachesAreFoundWhereLinuxKeepsThem)
{
    struct Case {
        const char* ruleID;
        const char* found;    // home-relative, the tool's Linux place
        const char* notFound; // home-relative, a look-alike the rule must leave alone
        bool isFile = false;
    };
    const Case cases[] = {
        {"python.pipCache", ".cache/pip", "work/.cache/pip"},
        {"homebrew.downloads", ".cache/Homebrew", "src/brew/.cache/Homebrew"},
        {"go.modCache", ".cache/go-build", "project/.cache/go-build"},
        {"browsers.playwright", ".cache/ms-playwright", "site/.cache/ms-playwright"},
        {"jetbrains.caches", ".cache/JetBrains", ".config/JetBrains"},
        {"js.pnpmStore", ".local/share/pnpm/store", "app/.local/share/pnpm/store"},
        {"android.sdk", "Android/Sdk", "Documents/Android/Sdk"},
        {"docker.raw", ".docker/desktop/vms/0/data/Docker.raw", "backup/Docker.raw", true},
        {"ai.cursorStateDB", ".config/Cursor/User/globalStorage/state.vscdb",
         ".config/Cursor/User/workspaceStorage/a1/state.vscdb", true},
        {"ai.cursorCaches", ".config/Cursor/CachedData", ".config/Cursor/User/CachedData"},
        {"ai.cursorCaches", ".config/Code/Code Cache", ".config/Cursor/User/Code Cache"},
    };
    // The X characters are replaced to give a unique folder name.
    QTemporaryDir temp(qvtest::sandboxRoot() + "/linux-home-XXXXXX");
    ASSERT_TRUE(temp.isValid());
    const QString home = temp.path() + "/home/ana";
    for (const Case& c : cases) {
        for (const char* place : {c.found, c.notFound}) {
            const QString path = home + "/" + place;
            // A folder gets a file inside because a match of 0 bytes gives no finding, and the
            // test could then not tell a missed place from an empty one.
            ASSERT_TRUE(qvtest::writeFile(c.isFile ? path : path + "/payload.bin", QByteArray(4096, 'x')));
        }
    }
    // The temporary home does not lie directly below /home, so its paths count as home-relative
    // because HOME points there. The guard has to be in place before the scan and the detection.
    const HomeGuard guard(home);
    ScanConfiguration configuration = ScanConfiguration::defaults();
    // The rules must find their places in a summary scan too, including single files such as
    // Docker.raw.
    configuration.summaryOnly = true;
    DiskScanner scanner;
    const ScanResult scan = scanner.scan(home, configuration);
    ASSERT_TRUE(scan.root);

    const std::vector<QuickWin> wins = QuickWinDetector::detect(*scan.root, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ruleID) + " at " + c.found);
        const QuickWin* win = find(wins, c.ruleID);
        ASSERT_TRUE(win);
        // Checks for membership, not equality, because two rows share the rule ai.cursorCaches and
        // both of their places end up in the same finding.
        EXPECT_TRUE(win->paths.contains(home + "/" + c.found)) << win->paths.join(", ").toStdString();
        EXPECT_FALSE(win->paths.contains(home + "/" + c.notFound));
    }
    // The texts name the place a Linux user looks for.
    const QuickWin* pip = find(wins, "python.pipCache");
    ASSERT_TRUE(pip);
    EXPECT_TRUE(pip->evidence.contains(".cache/pip")) << pip->evidence.toStdString();
    // The macOS location must not appear in the text shown on Linux.
    EXPECT_FALSE(pip->evidence.contains("Library")) << pip->evidence.toStdString();
}

TEST(QuickWinDetector, DockerDiskImageMatchesBothDesktopLocations)
{
    const QString h = "/home/ana";
    for (const QString& relative : {QString("Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw"),
                                    QString(".docker/desktop/vms/0/data/Docker.raw")}) {
        SCOPED_TRACE(relative.toStdString());
        const QStringList parts = relative.split('/');
        DiskNodePtr node = homeFile(h + "/" + relative, 8000);
        // Wraps the file in its folders from the inside out. For the second path, with six parts,
        // i runs from 5 to 1 and builds ".docker/desktop/vms/0/data" first and ".docker" last. It
        // stops before 0, which would be the home folder added below.
        for (qsizetype i = parts.size() - 1; i > 0; --i) {
            node = homeFolder(h + "/" + parts.mid(0, i).join('/'), {node});
        }
        // The extended rules are off, so this rule belongs to the basic set.
        const std::vector<QuickWin> wins = QuickWinDetector::detect(*homeFolder(h, {node}), false);
        const QuickWin* docker = find(wins, "docker.raw");
        ASSERT_TRUE(docker);
        EXPECT_EQ(docker->paths, QStringList{h + "/" + relative});
        EXPECT_EQ(docker->owner, "Docker Desktop");
    }
}

TEST(QuickWinDetector, NothingInATrashIsAnOpportunity)
{
    const QString home = QDir::homePath();
    // 300 MiB, above the limit for large media, so the trashed films would be offered if they lay
    // elsewhere, as kept.mkv does.
    const qint64 big = 300LL * 1024 * 1024;
    struct Case {
        QString path;
        bool offered;
    };
    // Covers the Trash in the data folder, one directly in the home, and both forms used on other
    // volumes, .Trash-1000 and .Trash/1000. The data folder is looked up instead of written out,
    // since the environment can move it. The pip cache appears inside and outside a Trash, so a
    // folder rule is tested as well as the media rule.
    const Case cases[] = {
        {home + "/Videos/kept.mkv", true},
        {RuntimePaths::xdgDataHome(home) + "/Trash/files/trashed.mkv", false},
        {home + "/.Trash/old.mkv", false},
        {"/mnt/usb/.Trash-1000/files/trashed.mkv", false},
        {"/mnt/usb/.Trash/1000/files/trashed.mkv", false},
        {RuntimePaths::xdgDataHome(home) + "/Trash/files/.cache/pip", false},
        {home + "/.cache/pip", true},
    };
    std::vector<DiskNodePtr> candidates;
    for (const Case& c : cases) {
        // The folders have no children, so they get 4096 bytes of their own; with 0 they would be
        // left out for their size and not for their place.
        candidates.push_back(c.path.endsWith(".mkv") ? homeFile(c.path, big) : homeFolder(c.path, {}, 4096));
    }
    // Gathers the paths of the findings into one list, so a case can ask whether a path is offered
    // without naming the rule.
    const auto offeredBy = [](const std::vector<QuickWin>& wins) {
        QStringList offered;
        for (const QuickWin& win : wins) {
            offered << win.paths;
        }
        return offered;
    };
    // This entry takes a ready list of candidates and is given the Trash locations and the
    // download folder. The call below takes a tree instead, and both must decide alike for each
    // path.
    const QStringList listed = offeredBy(
        QuickWinDetector::detect(candidates, {}, {}, {}, true, TrashLocations::current(), QuickWinDetector::downloadFolder()));
    // The same items as a tree.
    const QStringList walked = offeredBy(QuickWinDetector::detect(*homeFolder("/", candidates), true));
    for (const Case& c : cases) {
        EXPECT_EQ(listed.contains(c.path), c.offered) << c.path.toStdString();
        EXPECT_EQ(walked.contains(c.path), c.offered) << c.path.toStdString();
    }
}

// Maps a found item to the database file it belongs to. A write-ahead log leads to the database
// beside it, so "logs_2.sqlite-wal" becomes "logs_2.sqlite", and a database leads to itself. The
// -shm file gives nothing, nor does a name that merely contains "logs_", such as xlogs_2.sqlite.
// Text logs and cache folders have no database to open.
TEST(QuickWinDetector, DatabaseFindingsLeadToTheirDatabase)
{
    const struct {
        const char* ruleID;
        QString item;
        std::optional<QString> database;
    } cases[] = {
        {"ai.cursorStateDB", "/home/ana/.config/Cursor/User/globalStorage/state.vscdb",
         "/home/ana/.config/Cursor/User/globalStorage/state.vscdb"},
        {"ai.codexSQLiteLogs", "/home/ana/.codex/logs_2.sqlite", "/home/ana/.codex/logs_2.sqlite"},
        {"ai.codexSQLiteLogs", "/home/ana/.codex/logs_2.sqlite-wal", "/home/ana/.codex/logs_2.sqlite"},
        {"ai.codexSQLiteLogs", "/home/ana/.codex/logs_1.sqlite-wal", "/home/ana/.codex/logs_1.sqlite"},
        {"ai.codexSQLiteLogs", "/home/ana/.codex/logs_2.sqlite-shm", std::nullopt},
        {"ai.codexSQLiteLogs", "/home/ana/.codex/xlogs_2.sqlite", std::nullopt},
        {"ai.codexTUILog", "/home/ana/.codex/codex-tui.log", std::nullopt},
        {"ai.cursorCaches", "/home/ana/.config/Cursor/CachedData", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuickWinDetector::inspectableDatabase(c.ruleID, c.item), c.database) << c.item.toStdString();
    }
}
