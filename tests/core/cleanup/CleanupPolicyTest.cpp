/*
 * Checks which paths the cleanup policy lets a user stage, and with which reason and text it
 * refuses the others. The policy passes a path by returning and refuses it by throwing, and
 * verdict() turns both into a short string that the tables can compare. The fixture builds a
 * throwaway home folder and an environment pointing into it, and tests change single fields of
 * that environment before asking again. Some rules look at the path alone, others at what exists
 * on disk, so several tests first lay out folders, links or repositories.
 */
#include "core/cleanup/CleanupPolicy.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/RepositoryStores.hpp"

#include "CleanupTestSupport.hpp"
#include "support/ProtectedLocations.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;

namespace {

// Runs validate and gives "" for a pass, "protected", "unreadable" or
// "toolManaged:<owner>".
QString verdict(const QString& path, const CleanupPolicy::Environment& env, const QString& dataDirectory,
                const QString& currentApp = "/usr/lib/quorvane")
{
    // A store of a repository gives "repository:<project>", or "bare:<folder>" for a bare one. The
    // full message is checked here for the other kinds, so each table row covers its wording as
    // well.
    try {
        CleanupPolicy::validate(path, currentApp, dataDirectory, env);
        return "";
    } catch (const CleanupPolicyError& e) {
        if (e.kind() == CleanupPolicyError::Kind::toolManaged) {
            EXPECT_EQ(e.errorDescription(),
                      "Use " + e.owner() + " to manage this storage. Quorvane cannot add it to the Review Queue.");
            return "toolManaged:" + e.owner();
        }
        if (e.kind() == CleanupPolicyError::Kind::repositoryStore) {
            // A bare repository is its own store: the whole of it may go.
            const bool bare = e.errorDescription().endsWith("Review the whole repository instead.");
            // The closing words of the message are the test for a bare repository, so changing
            // that sentence changes the verdict to "repository:".
            return (bare ? "bare:" : "repository:") + e.repository();
        }
        if (e.kind() == CleanupPolicyError::Kind::unreadable) {
            EXPECT_EQ(e.errorDescription(), "This folder cannot be read, so what it holds cannot be reviewed. To "
                                            "include it, give your account read permission on it, then scan again.");
            return "unreadable";
        }
        // Any other kind of error also lands here. It fails this check and is still returned as
        // "protected".
        EXPECT_EQ(e.kind(), CleanupPolicyError::Kind::protected_);
        EXPECT_EQ(e.errorDescription(), "This location is protected. Choose individual personal files instead.");
        return "protected";
    }
}

// Gives each test a home folder of its own below a temporary root, with the environment filled in
// by hand so that the real user's folders do not influence the verdicts.
class CleanupPolicyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops before any folder is made if the temporary root could not be created, since home
        // would otherwise be built on an empty path.
        ASSERT_TRUE(root.isValid());
        home = root.path() + "/home/alice";
        QDir().mkpath(home);
        env.home = home;
        env.dataHome = home + "/.local/share";
        env.configHome = home + "/.config";
        env.stateHome = home + "/.local/state";
        env.cacheHome = home + "/.cache";
        env.ownBundleIdentifier = "com.quorvane.app";
        // The real reader of item flags. The flag test swaps it for one that returns prepared
        // values.
        env.readAttributes = CleanupPolicy::readItemAttributes;
        dataDirectory = env.dataHome + "/Quorvane";
    }
    // Expands only a leading "~", so "~/a" becomes home + "/a". Absolute paths and the
    // deliberately relative ones in the tables pass through unchanged.
    QString at(const QString& relative) const { return relative.startsWith("~") ? home + relative.mid(1) : relative; }
    // The ASSERT leaves only this helper when it fails. The test is marked as failed but runs on.
    void make(const QString& relative) const { ASSERT_TRUE(QDir().mkpath(at(relative))); }

    QTemporaryDir root{qvtest::sandboxRoot() + "/policy-XXXXXX"};
    QString home;
    QString dataDirectory;
    CleanupPolicy::Environment env;
};

// The expected text may also be "repository:" or "bare:" with a path, where "~" is replaced as
// well.
struct PolicyCase {
    const char* path;       // "~" is the home folder
    const char* expected;   // "", "protected" or "toolManaged:<owner>"
    std::vector<const char*> existing = {}; // folders made first
};

} // namespace

// One table over the path rules as a whole: folders managed by tools, protected places, the
// program's own folders, mounted media and system paths.
TEST_F(CleanupPolicyTest, PathRules)
{
    // The same path can appear more than once with different folders on disk, and the differing
    // verdicts show which rule wins. "~/.cache" names the Hugging Face CLI when both model stores
    // exist, LM Studio when only its own does, and is merely protected when neither is there. A
    // tool's storage inside a folder therefore outranks that folder's own protection.
    const PolicyCase cases[] = {
        {"relative/file", "protected"},
        {"", "protected"},
        {"~/.ollama/models/blobs/x", "toolManaged:Ollama"},
        {"~/.cache", "toolManaged:the Hugging Face CLI", {"~/.cache/huggingface/hub", "~/.cache/lm-studio/models"}},
        {"~/.cache", "toolManaged:LM Studio", {"~/.cache/lm-studio/models"}},
        {"~/.cache", "protected"}, // it holds the program's own cache folder
        {"~/miniforge3/envs/ml", "toolManaged:Conda"},
        {"~/miniforge3", "toolManaged:Conda", {"~/miniforge3/envs"}},
        {"~/miniforge3", ""},
        {"~/.pnpm-store/v3", "toolManaged:pnpm"},
        {"~/Library/Caches", "protected"},
        {"~/LIBRARY/caches", ""}, // names compare as the disk stores them: another folder
        {"~/Library/Caches/com.example.tool", ""},
        {"~", "protected"},
        {"~", "toolManaged:Xcode", {"~/Library/Developer/CoreSimulator"}},
        {"~/Library", "toolManaged:Xcode", {"~/Library/Android/sdk", "~/Library/Developer/CoreSimulator"}},
        {"~/Library", "toolManaged:Android Studio", {"~/Library/Android/sdk"}},
        {"~/Library", "protected"},
        {"~/Library/Logs", "protected"},
        {"~/Library/Containers/com.quorvane.app", "protected"},
        {"~/Library/Containers/com.quorvane.app/Data/x", "protected"},
        {"~/Library/Preferences/com.tessmoor.app.plist", "protected"},
        {"~/Library/Saved Application State/com.quorvane.app.savedState", "protected"},
        {"~/.local/share/Quorvane", "protected"},
        {"~/.local/share/Quorvane/CleanupHistory/a.json", "protected"},
        {"~/.local/share", "protected"},
        {"~/.local/share/Tessmoor", "protected"},
        {"~/.config/Quorvane/Quorvane.conf", "protected"},
        {"~/.local/state/Quorvane/Logs/x.txt", "protected"},
        {"~/.cache/Quorvane", "protected"},
        {"~/.cache/Quorvane/qmlcache/a.qmlc", "protected"},
        {"~/.cache/Tessmoor", "protected"},
        {"~/.cache/thumbnails/large/a.png", ""},
        {"~/.local/share/Trash/files/old.txt", "protected"},
        {"~/.local/share/other-app/cache.bin", ""},
        {"~/.docker/desktop/vms/0/data/Docker.raw", "toolManaged:Docker Desktop"},
        {"~/.docker/desktop/vms/0/data", "toolManaged:Docker Desktop", {"~/.docker/desktop/vms/0/data/Docker.raw"}},
        {"~/Android/Sdk/platforms", "toolManaged:Android Studio"},
        {"~/Android", "toolManaged:Android Studio", {"~/Android/Sdk"}},
        {"~/Android/Sdk-old", ""},
        {"~/.local/share/pnpm/store/v3", "toolManaged:pnpm"},
        {"~/.local/share/pnpm/pnpm", ""},
        {"~/.config/Cursor/User/globalStorage/state.vscdb", "toolManaged:Cursor"},
        {"~/.config/Cursor/User/globalStorage/state.vscdb-wal", "toolManaged:Cursor"},
        {"~/.config/Cursor/Cache_Data", ""},
        {"~/.ssh/id_ed25519", "protected"},
        {"~/.SSH/id_ed25519", ""},
        {"~/.Trash/x", "protected"},
        {"~/Documents", "protected"},
        {"~/Documents/report.pdf", ""},
        {"~/projects/app/node_modules", ""},
        {"/Applications/Example.app", ""},
        {"/Applications/Example.app/Contents", "protected"},
        {"/Applications/Utilities", "protected"},
        {"/Applications/example.APP", "protected"},
        {"/mnt/Backup", "protected"},
        {"/mnt/Backup/old", ""},
        {"/mnt/Backup/.Trash-1000/x", "protected"},
        {"/mnt/Backup/.Trash/1000/files/x", "protected"},
        {"/media/alice/Backup", "protected"},
        {"/media/alice/Backup/old", ""},
        {"/run/media/alice/Backup", "protected"},
        {"/run/media/alice/Backup/old", ""},
        {"/MNT/Backup/old", "protected"},
        {"/Volumes/Backup/old", "protected"},
        {"/home", "protected"},
        {"/home/bob/file", "protected"},
        {"/tmp/file", "protected"},
        {"/opt/tool", "protected"},
        {"/var/db/x", "protected"},
        {"/private/var/db/x", "protected"},
        {"/usr/bin", "protected"},
        {"/", "protected"},
    };
    for (const PolicyCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " expecting " + c.expected);
        // Starts each case from an empty home. Folders left by an earlier case would otherwise
        // make "~" or "~/Library" report a tool that the case does not expect.
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        for (const char* folder : c.existing) {
            make(folder);
        }
        // Paths are not created unless existing lists them, so a verdict such as the pass for
        // "~/Documents/report.pdf" comes from the path and not from a file.
        EXPECT_EQ(verdict(at(c.path), env, dataDirectory), QString(c.expected));
    }
}

// Runs the shared list of protected locations against a prepared home and the environment the
// program itself would use, comparing the complete refusal text and not the short verdict.
TEST(CleanupPolicyLinux, ProtectedLocationsGetTheirVerdictAndText)
{
    qvtest::ScopedHome scoped;
    ASSERT_TRUE(scoped.isValid());
    ASSERT_TRUE(qvtest::makeProtectedLocationsHome(scoped.home(), scoped.configHome()));
    CleanupPolicy::Environment installed = CleanupPolicy::Environment::current();
    // Replaces the test binary's own path, so that the locations derived from the running program
    // are those of a tool installed in the scoped home.
    installed.executable = qvtest::installedTool(scoped.home());
    for (const qvtest::ProtectedLocation& c : qvtest::protectedLocations()) {
        SCOPED_TRACE(std::string(c.path) + " expecting " + c.verdict);
        // Stays empty when validate lets the path pass, so a location that is wrongly allowed
        // shows up as a difference in the text.
        QString refusal;
        try {
            CleanupPolicy::validate(qvtest::expandedLocation(c.path, scoped.home()), "/usr/lib/quorvane",
                                    scoped.dataHome() + "/Quorvane", installed);
        } catch (const CleanupPolicyError& e) {
            refusal = e.errorDescription();
        }
        EXPECT_EQ(refusal, qvtest::expectedRefusal(c));
    }
}

TEST_F(CleanupPolicyTest, TheRunningProgramAndTheProgramsBesideItAreOwnLocations)
{
    // Unpacked into the home: the running app in bin, the tool in ../libexec.
    env.executable = at("~/apps/quorvane-1.0/bin/quorvane-app");
    // None of these files is made, so the match is on paths alone. Both program names are
    // protected in both folders, and so is each folder above them up to "~/apps", because removing
    // it would take the program along. Siblings such as bin/helper stay free.
    const PolicyCase cases[] = {
        {"~/apps/quorvane-1.0/bin/quorvane-app", "protected"}, // the running program
        {"~/apps/quorvane-1.0/bin/quorvane", "protected"},     // beside it
        {"~/apps/quorvane-1.0/libexec/quorvane", "protected"}, // in ../libexec
        {"~/apps/quorvane-1.0/libexec/quorvane-app", "protected"},
        {"~/apps/quorvane-1.0/bin", "protected"},              // folders holding them
        {"~/apps/quorvane-1.0/libexec", "protected"},
        {"~/apps/quorvane-1.0", "protected"},
        {"~/apps", "protected"},
        {"~/apps/quorvane-1.0/bin/quorvane-app/inside", "protected"},
        {"~/apps/quorvane-1.0/share/doc/README", ""},         // the rest is the user's
        {"~/apps/quorvane-1.0/bin/helper", ""},
        {"~/apps/other-tool", ""},
    };
    for (const PolicyCase& c : cases) {
        EXPECT_EQ(verdict(at(c.path), env, dataDirectory), c.expected) << c.path;
    }
    // Without it (another program, or a test building its own surroundings)
    // the folder is the user's again.
    env.executable.clear();
    EXPECT_EQ(verdict(at("~/apps/quorvane-1.0/bin/quorvane-app"), env, dataDirectory), "");
    // What the policy reads by default is this very program, links resolved.
    EXPECT_EQ(CleanupPolicy::runningExecutable(), QFileInfo("/proc/self/exe").canonicalFilePath());
    EXPECT_EQ(CleanupPolicy::Environment::current().executable, CleanupPolicy::runningExecutable());
}

// XDG folders set to other places below the home folder: the program's
// folders there are its own, and so are the ones in the standard places,
// which a session with other values may have filled.
TEST_F(CleanupPolicyTest, OwnFoldersInEveryXdgFolderAndItsStandardPlace)
{
    env.dataHome = at("~/xdg/data");
    env.configHome = at("~/xdg/config");
    env.cacheHome = at("~/xdg/cache");
    env.stateHome = at("~/xdg/state");
    // Has to follow the changed dataHome, as it was derived from the old one in SetUp.
    dataDirectory = env.dataHome + "/Quorvane";
    // Each kind of folder appears twice, once under the new place and once under the standard one.
    // Neighbours that belong to other programs pass in both.
    const PolicyCase cases[] = {
        {"~/xdg/data/Quorvane/CleanupHistory/a.json", "protected"},
        {"~/xdg/config/Quorvane/Quorvane.conf", "protected"},
        {"~/xdg/cache/Quorvane", "protected"},
        {"~/xdg/cache/Quorvane/qmlcache/a.qmlc", "protected"},
        {"~/xdg/cache", "protected"},
        {"~/xdg/state/Quorvane/Logs/crash.txt", "protected"},
        {"~/xdg/cache/Tessmoor/x", "protected"},
        {"~/.local/share/Quorvane/CleanupHistory/a.json", "protected"},
        {"~/.local/share/Tessmoor", "protected"},
        {"~/.config/Quorvane/Quorvane.conf", "protected"},
        {"~/.cache/Quorvane", "protected"},
        {"~/.cache/Tessmoor/x", "protected"},
        {"~/.local/state/Quorvane/Logs/crash.txt", "protected"},
        {"~/xdg/cache/thumbnails/a.png", ""},
        {"~/.cache/thumbnails/a.png", ""},
        {"~/.config/other-app/settings.ini", ""},
    };
    for (const PolicyCase& c : cases) {
        EXPECT_EQ(verdict(at(c.path), env, dataDirectory), c.expected) << c.path;
    }
}

// Covers the home Trash, the older ~/.Trash and both forms used on volumes, .Trash-$uid and
// .Trash/$uid. The two passing rows show that whole folder names are compared, since "Trashcan"
// only begins like one.
TEST_F(CleanupPolicyTest, EveryTrashIsProtected)
{
    const PolicyCase cases[] = {
        {"~/.local/share/Trash", "protected"},
        {"~/.local/share/Trash/files/photo.jpg", "protected"},
        {"~/.Trash/photo.jpg", "protected"},
        {"~/disk/.Trash-1000/files/photo.jpg", "protected"},
        {"~/disk/.Trash/1000/files/photo.jpg", "protected"},
        {"/mnt/usb/.Trash-1000/files/photo.jpg", "protected"},
        {"/media/alice/USB/.Trash-1000/files/photo.jpg", "protected"},
        {"~/.local/share/Trashcan/photo.jpg", ""},
        {"~/Trash-notes.txt", ""},
    };
    for (const PolicyCase& c : cases) {
        EXPECT_EQ(verdict(at(c.path), env, dataDirectory), c.expected) << c.path;
    }
    // XDG_DATA_HOME elsewhere: its Trash and the home folder's standard one both count.
    env.dataHome = at("~/xdg/data");
    for (const char* path : {"~/xdg/data/Trash/files/photo.jpg", "~/.local/share/Trash/files/photo.jpg"}) {
        EXPECT_EQ(verdict(at(path), env, env.dataHome + "/Quorvane"), "protected") << path;
    }
}

// Two clones, a linked worktree and a link into a store: nothing of a
// repository's store may go alone, the project folders may, and the refusal
// names the project the store belongs to.
TEST_F(CleanupPolicyTest, ARepositorysStoreIsRefusedNamingItsProject)
{
    // Two projects whose names begin alike, so a comparison by text prefix would name the wrong
    // one for webapp-klon.
    for (const char* project : {"~/Projekte/webapp", "~/Projekte/webapp-klon"}) {
        const QString store = at(project) + "/.git";
        ASSERT_TRUE(qvtest::writeFile(store + "/HEAD", "ref: refs/heads/main\n"));
        ASSERT_TRUE(qvtest::writeFile(store + "/objects/pack/pack-0001.pack", QByteArray(4096, 'p')));
        ASSERT_TRUE(qvtest::writeFile(at(project) + "/src/app.js", "console.log(1)\n"));
    }
    // In a linked worktree .git is a file that points to the store. It is refused too, and the
    // refusal names the worktree's own folder, not the main project.
    ASSERT_TRUE(qvtest::writeFile(at("~/Projekte/webapp-feature/.git"),
                                  "gitdir: " + at("~/Projekte/webapp/.git/worktrees/feature").toUtf8() + "\n"));
    make("~/Verweise");
    // Reaching a pack through this link must still name webapp, so the folder part of a path is
    // resolved before the store is looked for.
    ASSERT_EQ(::symlink(QFile::encodeName(at("~/Projekte/webapp/.git")).constData(),
                        QFile::encodeName(at("~/Verweise/repo")).constData()),
              0);
    // Refused are .git itself and whatever lies below it, present or missing. Names that merely
    // begin with .git, such as .gitignore and .github, pass, and so does the project folder that
    // contains the store. Inside the Trash the Trash rule wins.
    const PolicyCase cases[] = {
        {"~/Projekte/webapp/.git/objects/pack/pack-0001.pack", "repository:~/Projekte/webapp"},
        {"~/Projekte/webapp-klon/.git/objects/pack/pack-0001.pack", "repository:~/Projekte/webapp-klon"},
        {"~/Projekte/webapp/.git/HEAD", "repository:~/Projekte/webapp"},
        {"~/Projekte/webapp/.git/objects", "repository:~/Projekte/webapp"},
        {"~/Projekte/webapp/.git", "repository:~/Projekte/webapp"},
        {"~/Projekte/webapp/.git/", "repository:~/Projekte/webapp"},
        {"~/Projekte/webapp/.git/modules/lib/objects/ab/cdef", "repository:~/Projekte/webapp"},
        {"~/Projekte/webapp-feature/.git", "repository:~/Projekte/webapp-feature"}, // a worktree's file
        {"~/Projekte/webapp/.GIT/HEAD", ""}, // names compare as the disk stores them
        {"~/Verweise/repo/objects/pack/pack-0001.pack", "repository:~/Projekte/webapp"}, // through a link
        {"~/Projekte/webapp/.git/missing-now", "repository:~/Projekte/webapp"},
        {"~/Verweise/repo", ""}, // the link itself holds nothing
        {"~/Projekte/webapp", ""},
        {"~/Projekte/webapp-feature", ""},
        {"~/Projekte", ""},
        {"~/Projekte/webapp/src/app.js", ""},
        {"~/Projekte/webapp/.gitignore", ""},
        {"~/Projekte/webapp/.github/workflows/ci.yml", ""},
        {"~/Projekte/webapp/.git-credentials.bak", ""},
        {"~/.git", "repository:~"}, // a home kept in Git (the home itself stays protected)
        {"~/.local/share/Trash/files/webapp/.git/HEAD", "protected"},
    };
    for (const PolicyCase& c : cases) {
        // Expected values hold "~" for readability, while the policy reports full paths, so it is
        // replaced before comparing.
        EXPECT_EQ(verdict(at(c.path), env, dataDirectory), QString(c.expected).replace("~", home)) << c.path;
    }
    // The text names the project, as it is drawn, and what may go instead.
    const QString odd = home + "/Projekte/caf" + QChar(0xDCE9);
    try {
        // No such folder is made, so a component named .git is enough for the refusal without
        // anything on disk.
        CleanupPolicy::validate(odd + "/.git/objects/pack/pack-0001.pack", "/usr/lib/quorvane", dataDirectory, env);
        ADD_FAILURE() << "a pack file was stageable";
    } catch (const CleanupPolicyError& e) {
        EXPECT_EQ(e.repository(), odd);
        EXPECT_EQ(e.errorDescription(), QString::fromUtf8("Repository data of \u201ccaf\uFFFD\u201d (") + home +
                                            QString::fromUtf8("/Projekte/caf\uFFFD) may contain local commits or "
                                                              "edits. Review the whole project folder instead."));
    }
    // The false marks a store that belongs to a project folder, as opposed to a bare repository.
    EXPECT_EQ(RepositoryStores().holding(home + "/Projekte/webapp/.git/HEAD"),
              (Repository{home + "/Projekte/webapp", false}));
    // A store directly below the root belongs to "/", and cutting off the last component must not
    // leave an empty path.
    EXPECT_EQ(RepositoryStores().holding("/.git/config"), (Repository{"/", false}));
    EXPECT_EQ(RepositoryStores().holding(home + "/Projekte/webapp/.gitattributes"), std::nullopt);
}

// A store is whatever git would open as a repository, whatever its name:
// a bare clone, its copy, a store kept apart from its work files. Its
// contents are refused naming it; it goes whole. A folder that only looks
// like one, or is named ".Git", is ordinary data.
TEST_F(CleanupPolicyTest, AFolderGitOpensAsARepositoryIsAStoreWhateverItsName)
{
    // 40 hexadecimal digits, the length of a SHA-1 object name. The SHA-256 case adds the first 24
    // of them again to reach 64, and the short case keeps 39, which is not a valid name.
    const QByteArray commit = "9d2c41f0b7e35a8c6f1d0e4b2a7c9385e1f6d402";
    const struct {
        const char* shape;
        QByteArray head;     // HEAD's text; "->" + target makes it a link; "" leaves it out
        bool objects = true; // an objects folder
        bool refs = true;    // a refs folder
        // Marks the store of a linked worktree, which shares its objects with the main one. It
        // makes up for the missing objects folder, as the rows worktree-store and no-objects show:
        // they differ in this flag and in their verdicts.
        bool commondir = false;
        const char* expected; // of a file in its objects/pack folder; "bare" when the store refuses it
    } cases[] = {
        {"kestrel.git", "ref: refs/heads/main\n", true, true, false, "bare"},
        {"kestrel-backup.git", "ref: refs/heads/main\n", true, true, false, "bare"},
        {"kept-apart", "ref:\trefs/heads/main", true, true, false, "bare"},
        {"detached", commit + "\n", true, true, false, "bare"},
        {"detached-sha256", commit + commit.left(24) + "\n", true, true, false, "bare"},
        {"linked-head", "->refs/heads/main", true, true, false, "bare"},
        {"worktree-store", "ref: refs/heads/feature\n", false, true, true, "bare"},
        {".Git", "ref: refs/heads/main\n", true, true, false, "bare"}, // git would open it
        {"no-refs", "ref: refs/heads/main\n", true, false, false, ""},
        {"no-objects", "ref: refs/heads/main\n", false, true, false, ""},
        {"head-not-a-ref", "ref: heads/main\n", true, true, false, ""},
        {"head-short-name", commit.left(39) + "\n", true, true, false, ""},
        {"head-text", "Kopf der Liste\n", true, true, false, ""},
        {"head-link-elsewhere", "->../HEAD.old", true, true, false, ""},
        {"no-head", "", true, true, false, ""},
    };
    for (const auto& c : cases) {
        // Every shape is built under the same parent and asked about the same places: a pack file,
        // HEAD, refs and the folder itself.
        SCOPED_TRACE(c.shape);
        const QString store = at("~/Archiv/") + c.shape;
        ASSERT_TRUE(qvtest::writeFile(store + "/objects/pack/pack-1.pack", QByteArray(64, 'p')));
        if (!c.objects) {
            // The pack was written to objects a moment ago, so the folder has to be removed again
            // and a file put elsewhere in the store to ask about.
            ASSERT_TRUE(QDir(store + "/objects").removeRecursively());
            ASSERT_TRUE(qvtest::writeFile(store + "/pack/pack-1.pack", QByteArray(64, 'p')));
        }
        if (c.refs) {
            // The path is already absolute, so make() leaves it as it is.
            make(store + "/refs/heads");
        }
        if (c.commondir) {
            ASSERT_TRUE(qvtest::writeFile(store + "/commondir", "../..\n"));
        }
        // The link's target is not created. A HEAD that links into refs/ counts by where it
        // points, even when nothing is there, while "../HEAD.old" does not count.
        if (c.head.startsWith("->")) {
            ASSERT_EQ(::symlink(c.head.mid(2).constData(), enc(store + "/HEAD").constData()), 0);
        } else if (!c.head.isEmpty()) {
            ASSERT_TRUE(qvtest::writeFile(store + "/HEAD", c.head));
        }
        const QString inside = store + (c.objects ? "/objects/pack/pack-1.pack" : "/pack/pack-1.pack");
        // Without a store the expected verdict is empty, so folders that only resemble a
        // repository are treated as ordinary data in all three questions below.
        const QString refused = QString(c.expected) == "bare" ? "bare:" + store : QString();
        EXPECT_EQ(verdict(inside, env, dataDirectory), refused);
        EXPECT_EQ(verdict(store + "/HEAD", env, dataDirectory), refused);
        EXPECT_EQ(verdict(store + "/refs", env, dataDirectory), refused);
        // Unlike the .git folder of a project, a bare repository may be staged whole, with or
        // without a trailing slash.
        EXPECT_EQ(verdict(store, env, dataDirectory), ""); // the repository as a whole
        EXPECT_EQ(verdict(store + "/", env, dataDirectory), "");
    }
    EXPECT_EQ(verdict(at("~/Archiv"), env, dataDirectory), "");

    // What lies in a bare repository, through a link to it, and in its
    // linked worktrees' stores; an ordinary ".Git" or ".GIT" folder.
    ASSERT_TRUE(qvtest::writeFile(at("~/Archiv/kestrel.git/worktrees/feature/HEAD"), "ref: refs/heads/feature\n"));
    // One folder has no HEAD at all and the other has nothing but a HEAD, so neither is something
    // git would open.
    ASSERT_TRUE(qvtest::writeFile(at("~/Dokumente/.Git/notizen.txt"), "Einkauf\n"));
    ASSERT_TRUE(qvtest::writeFile(at("~/Dokumente/.GIT/HEAD"), "ref: refs/heads/main\n"));
    make("~/Verweise");
    ASSERT_EQ(::symlink(enc(at("~/Archiv/kestrel.git")).constData(), enc(at("~/Verweise/kestrel")).constData()), 0);
    // The row with gone.pack shows that a missing file is still placed in its repository through
    // the folders above it.
    const PolicyCase more[] = {
        {"~/Archiv/kestrel.git/worktrees/feature/HEAD", "bare:~/Archiv/kestrel.git"},
        {"~/Verweise/kestrel/objects/pack/pack-1.pack", "bare:~/Archiv/kestrel.git"},
        {"~/Verweise/kestrel", ""}, // the link itself holds nothing
        {"~/Archiv/kestrel.git/objects/pack/gone.pack", "bare:~/Archiv/kestrel.git"}, // missing
        {"~/Dokumente/.Git/notizen.txt", ""},
        {"~/Dokumente/.Git", ""},
        {"~/Dokumente/.GIT/HEAD", ""},
    };
    for (const PolicyCase& c : more) {
        EXPECT_EQ(verdict(at(c.path), env, dataDirectory), QString(c.expected).replace("~", home)) << c.path;
    }
    // The text names the repository and what may go instead.
    try {
        CleanupPolicy::validate(at("~/Archiv/kestrel.git/objects/pack/pack-1.pack"), "/usr/lib/quorvane", dataDirectory,
                                env);
        // Reached only if validate returned, so a missing refusal fails the test instead of
        // skipping the checks in the handler.
        ADD_FAILURE() << "a pack file was stageable";
    } catch (const CleanupPolicyError& e) {
        EXPECT_EQ(e.errorDescription(), QString::fromUtf8("Repository data of \u201ckestrel.git\u201d (") + home +
                                            "/Archiv/kestrel.git) may contain local commits or edits. Review the "
                                            "whole repository instead.");
    }
}

TEST_F(CleanupPolicyTest, SystemStoresRefuseOnlyWhatLiesInsideThem)
{
    // Whether this machine has /var/lib/docker must not change the verdict on
    // a folder holding it: the system tables refuse those with their own text.
    const auto owner = [](const QString& path) {
        // The last argument answers whether a path exists, and here it says yes to everything. A
        // system store that counted when merely contained would then be reported for /var/lib and
        // /var.
        return CleanupPolicy::managedStorageOwner(path, "/home/alice", [](const QString&) { return true; });
    };
    EXPECT_EQ(owner("/var/lib/docker/volumes"), QString("Docker"));
    EXPECT_EQ(owner("/var/lib"), std::nullopt);
    EXPECT_EQ(owner("/var"), std::nullopt);
    // With every store under home said to exist, the first match is the one that is named.
    EXPECT_EQ(owner("/home/alice"), QString("Docker Desktop")) << "stores under home still count when contained";
}

TEST_F(CleanupPolicyTest, BelowSharedTemporaryAndRemovableMediaTheLocationRuleDecides)
{
    // /var/tmp is protected in general, yet a home folder inside it takes precedence for its own
    // contents. Only home changes here, the other folders of the environment keep their places.
    env.home = "/var/tmp/build-home";
    EXPECT_EQ(verdict("/var/tmp/build-home/cache.bin", env, dataDirectory), "");
    EXPECT_EQ(verdict("/var/tmp/other/cache.bin", env, dataDirectory), "protected");
    EXPECT_EQ(verdict("/var/tmp", env, dataDirectory), "protected");
    EXPECT_EQ(verdict("/run/media/alice/USB/old", env, dataDirectory), "");
    // The same path in upper case is a different folder on Linux and gets no share in the rule for
    // removable media.
    EXPECT_EQ(verdict("/RUN/media/alice/USB/old", env, dataDirectory), "protected");
    EXPECT_EQ(verdict("/run/user/1000/old", env, dataDirectory), "protected");
}

TEST_F(CleanupPolicyTest, CaseOnlyMatchesNeverGrantTheHomeFolder)
{
    // On Linux /…/home/ALICE is another folder than /…/home/alice.
    const QString upper = root.path() + "/home/ALICE";
    // Both folders really exist, and the second verdict proves that the refusal of the first is
    // due to the spelling of the folder and not to the file.
    QDir().mkpath(upper);
    ASSERT_TRUE(qvtest::writeFile(upper + "/notes.txt", "x"));
    ASSERT_TRUE(qvtest::writeFile(home + "/notes.txt", "x"));
    EXPECT_EQ(verdict(upper + "/notes.txt", env, dataDirectory), "protected");
    EXPECT_EQ(verdict(home + "/notes.txt", env, dataDirectory), "");
}

TEST_F(CleanupPolicyTest, AHomeOfRootGrantsNothing)
{
    // Every absolute path lies within "/", so accepting it as a home would open the whole system
    // to cleanup.
    env.home = "/";
    EXPECT_EQ(verdict("/opt/tool", env, dataDirectory), "protected");
    EXPECT_EQ(verdict("/var/lib/thing", env, dataDirectory), "protected");
}

TEST_F(CleanupPolicyTest, LinksAreJudgedWhereTheyLive)
{
    // Staging the link concerns just the link, which lives in the home folder, so it passes
    // although its target is a system folder.
    ASSERT_EQ(::symlink("/usr/share", QFile::encodeName(home + "/share-link").constData()), 0);
    EXPECT_EQ(verdict(home + "/share-link", env, dataDirectory), "");
    // A folder reached through a link into a protected place is judged there.
    EXPECT_EQ(verdict(home + "/share-link/doc", env, dataDirectory), "protected");
    // A link to the home folder's parent makes the item lie outside home.
    ASSERT_EQ(::symlink(QFile::encodeName(root.path()).constData(), QFile::encodeName(home + "/up").constData()), 0);
    // Resolves to a path beside the home folder and not below it, although its text begins with
    // home.
    EXPECT_EQ(verdict(home + "/up/elsewhere", env, dataDirectory), "protected");
}

TEST_F(CleanupPolicyTest, ApplicationBundleIsOwnLocation)
{
    const QString bundle = home + "/Apps/Quorvane.app";
    // The fourth argument names the running application. Its contents and the folder holding it
    // are refused, while another bundle next to it passes.
    EXPECT_EQ(verdict(bundle + "/Contents/x", env, dataDirectory, bundle), "protected");
    EXPECT_EQ(verdict(home + "/Apps", env, dataDirectory, bundle), "protected");
    EXPECT_EQ(verdict(home + "/Apps/Other.app", env, dataDirectory, bundle), "");
}

// Feeds prepared flags to the policy for one ordinary file, so that a refusal can come only from
// the flags.
TEST_F(CleanupPolicyTest, ItemFlags)
{
    const QString file = home + "/file.txt";
    ASSERT_TRUE(qvtest::writeFile(file, "x"));
    struct FlagCase {
        const char* name;
        CleanupPolicy::AttributeRead read;
        CleanupPolicy::Attributes attributes;
        const char* expected;
    };
    // The braces hold mount point, immutable, append-only and a folder that cannot be listed, in
    // that order. When the second and the last are both set, "protected" wins over "unreadable". A
    // failed read is refused, whereas a missing item passes here.
    const FlagCase cases[] = {
        {"plain", CleanupPolicy::AttributeRead::ok, {}, ""},
        {"mount point", CleanupPolicy::AttributeRead::ok, {true, false, false}, "protected"},
        {"immutable", CleanupPolicy::AttributeRead::ok, {false, true, false}, "protected"},
        {"append-only", CleanupPolicy::AttributeRead::ok, {false, false, true}, "protected"},
        {"a folder that cannot be listed", CleanupPolicy::AttributeRead::ok, {false, false, false, true},
         "unreadable"},
        {"immutable and unlistable", CleanupPolicy::AttributeRead::ok, {false, true, false, true}, "protected"},
        {"flags unreadable", CleanupPolicy::AttributeRead::failed, {}, "protected"},
        {"missing", CleanupPolicy::AttributeRead::missing, {}, ""},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the path the policy last asked about. The check after the verdict proves that the
        // flags were read for the item itself.
        QString seen;
        env.readAttributes = [&](const QString& path, CleanupPolicy::Attributes* out) {
            seen = path;
            *out = c.attributes;
            return c.read;
        };
        EXPECT_EQ(verdict(file, env, dataDirectory), QString(c.expected));
        EXPECT_EQ(seen, file);
    }
}

TEST_F(CleanupPolicyTest, RealFlagReader)
{
    CleanupPolicy::Attributes a;
    ASSERT_TRUE(qvtest::writeFile(home + "/plain", "x"));
    EXPECT_EQ(CleanupPolicy::readItemAttributes(home + "/plain", &a), CleanupPolicy::AttributeRead::ok);
    EXPECT_FALSE(a.isVolume);
    EXPECT_FALSE(a.systemImmutable);
    EXPECT_EQ(CleanupPolicy::readItemAttributes(home + "/missing", &a), CleanupPolicy::AttributeRead::missing);
    // /proc is a mount point on Linux, which gives a real case of isVolume without having to mount
    // anything.
    EXPECT_EQ(CleanupPolicy::readItemAttributes("/proc", &a), CleanupPolicy::AttributeRead::ok);
    EXPECT_TRUE(a.isVolume);
    // A deleted item inside the home folder passes: its identity read refuses it.
    EXPECT_EQ(verdict(home + "/missing", env, dataDirectory), "");

    // A folder whose listing is refused (the open as this user fails).
    ASSERT_TRUE(QDir().mkpath(home + "/Locked"));
    // Read once while the folder can still be listed, so that the change further down is due to
    // the refused open.
    EXPECT_EQ(CleanupPolicy::readItemAttributes(home + "/Locked", &a), CleanupPolicy::AttributeRead::ok);
    EXPECT_FALSE(a.unreadableFolder);
    qvtest::RefusedOpens refused({home + "/Locked"});
    // The read itself still succeeds and reports the refused listing as a flag. Returning failed
    // instead would give the verdict "protected" and hide the advice about read permission.
    EXPECT_EQ(CleanupPolicy::readItemAttributes(home + "/Locked", &a), CleanupPolicy::AttributeRead::ok);
    EXPECT_TRUE(a.unreadableFolder);
    EXPECT_EQ(verdict(home + "/Locked", env, dataDirectory), "unreadable");
    EXPECT_EQ(verdict(home + "/plain", env, dataDirectory), "") << "a file is not listed";
}

TEST(CleanupPolicyIsWithin, Containment)
{
    EXPECT_TRUE(CleanupPolicy::isWithin("/x/ab", "/x/ab"));
    EXPECT_FALSE(CleanupPolicy::isWithin("/X/AB/c", "/x/ab")) << "another folder on Linux";
    // "/x/abc" begins with the text "/x/ab" but is its sibling, so the match has to end at a slash
    // or at the end of the path.
    EXPECT_FALSE(CleanupPolicy::isWithin("/x/abc", "/x/ab"));
    // The root already ends in a slash, so appending another before comparing would look for "//"
    // and find nothing.
    EXPECT_TRUE(CleanupPolicy::isWithin("/anything", "/"));
    // The relation runs one way: a folder does not lie within what it contains.
    EXPECT_FALSE(CleanupPolicy::isWithin("/x", "/x/ab"));
}
