// The application inventory over a fixture computer: Flatpak, Snap, AppImage
// and desktop-entry sources, their data folders, package ownership read on
// disk, removal commands, the running check through a fake /proc, and the
// leftovers of removed apps.

#include "core/apps/AppInventory.hpp"
#include "core/apps/OrphanFinder.hpp"
#include "core/apps/RunningApps.hpp"
#include "core/managed/GuidedActionCatalog.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/time.h>

using namespace qv;
using namespace qvtest;

namespace {

void age(const QString& path, int days)
{
    const qint64 when = QDateTime::currentSecsSinceEpoch() - qint64(days) * 86'400;
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ::utimes(QFile::encodeName(path).constData(), times);
}

const QByteArray kBig(3 * 1024 * 1024, 'x');

// A computer with one app of every kind and the data of removed ones.
struct Fixture {
    QTemporaryDir dir;
    QString root = dir.path();
    QString home = root + "/home/me";
    AppSources sources = AppSources::underRoot(root, home);

    Fixture()
    {
        // A per-user Flatpak with its sandbox data.
        const QString flatpak = home + "/.local/share/flatpak/app/org.example.Editor/current/active";
        writeFile(flatpak + "/export/share/applications/org.example.Editor.desktop",
                  "[Desktop Entry]\nType=Application\nName=Editor\nIcon=org.example.Editor\nExec=editor %F\n");
        writeFile(flatpak + "/files/share/metainfo/org.example.Editor.metainfo.xml",
                  "<component><releases><release version=\"2.1\" date=\"2026-01-01\"/></releases></component>");
        writeFile(flatpak + "/files/bin/editor", QByteArray(40000, 'e'));
        writeFile(home + "/.var/app/org.example.Editor/config/settings", kBig);
        age(home + "/.var/app/org.example.Editor", 120);
        // Sandbox data of a Flatpak that is gone.
        writeFile(home + "/.var/app/org.gone.Player/data/library.db", kBig);
        age(home + "/.var/app/org.gone.Player", 90);

        // A snap with its own record, and a folder that only looks like one.
        writeFile(root + "/snap/spotify/current/meta/snap.yaml", "name: spotify\nversion: '1.2.3'\n");
        writeFile(root + "/snap/spotify/current/usr/bin/spotify", QByteArray(30000, 's'));
        writeFile(home + "/snap/spotify/common/cache", "c");
        writeFile(root + "/snap/impostor/current/meta/snap.yaml", "name: someone-else\n");
        writeFile(root + "/snap/core22/current/meta/snap.yaml", "name: core22\n");

        // An AppImage.
        writeFile(home + "/Applications/Tool-1.4-x86_64.AppImage", QByteArray(20000, 't'));

        // A packaged desktop entry with a name-matched config folder.
        writeFile(root + "/usr/share/applications/notes-app.desktop",
                  "[Desktop Entry]\nType=Application\nName=Notes\nExec=/usr/bin/notes %U\nIcon=notes\n");
        writeFile(root + "/usr/bin/notes", QByteArray(50000, 'n'));
        writeFile(root + "/var/lib/dpkg/info/notes.list",
                  (root + "/usr/bin/notes\n" + root + "/usr/share/applications/notes-app.desktop\n").toUtf8());
        writeFile(root + "/var/lib/dpkg/status", "Package: other\nVersion: 9\n\nPackage: notes\nVersion: 3.0-1\n");
        writeFile(home + "/.config/Notes/notes.conf", "n");
        // Same-named but not this entry: another package lists a different path.
        writeFile(root + "/usr/local/share/applications/viewer.desktop",
                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n");
        writeFile(root + "/var/lib/dpkg/info/viewer.list", "/usr/share/applications/viewer.desktop\n");
        // Not a visible application.
        writeFile(root + "/usr/share/applications/helper.desktop",
                  "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
        // The user's own entry of an id shadows the system one: hidden, it hides it.
        writeFile(home + "/.local/share/applications/old.desktop", "[Desktop Entry]\nType=Application\nName=Old\nHidden=true\n");
        writeFile(root + "/usr/share/applications/old.desktop", "[Desktop Entry]\nType=Application\nName=Old\n");

        // The desktop's own folders and a removed tool's reverse-DNS folder.
        writeFile(home + "/.config/dconf/user", kBig);
        age(home + "/.config/dconf", 400);
        writeFile(home + "/.config/org.gnome.Maps/state", kBig);
        age(home + "/.config/org.gnome.Maps", 400);
        writeFile(home + "/.local/share/com.gone.widget/db", kBig);
        age(home + "/.local/share/com.gone.widget", 200);
    }

    const InstalledApp* find(const std::vector<InstalledApp>& apps, const QString& name) const
    {
        for (const InstalledApp& app : apps) {
            if (app.name == name) {
                return &app;
            }
        }
        return nullptr;
    }
};

QStringList leftoverNames(const InstalledApp& app)
{
    QStringList out;
    for (const InstalledApp::Leftover& leftover : app.leftovers) {
        out << leftover.url.section('/', -2) + " | " + leftover.category;
    }
    return out;
}

} // namespace

TEST(LinuxApps, EverySourceIsListedWithItsOwnRecordAndData)
{
    Fixture f;
    const std::vector<InstalledApp> apps = AppInventory::discover(f.sources);
    QStringList names;
    for (const InstalledApp& app : apps) {
        names << app.name;
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"Editor", "Notes", "Tool", "Viewer", "spotify"}))
        << "no NoDisplay entry, no snap without its own record, no core snap, the user's hidden entry hides it";

    const InstalledApp* editor = f.find(apps, "Editor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->source, InstalledApp::Source::flatpak);
    EXPECT_EQ(editor->bundleIdentifier.value_or(""), "org.example.Editor");
    EXPECT_EQ(editor->version.value_or(""), "2.1");
    EXPECT_EQ(editor->iconName, "org.example.Editor");
    EXPECT_GE(editor->bundleSize, 40000);
    EXPECT_EQ(leftoverNames(*editor), QStringList{"app/org.example.Editor | Flatpak data"});
    EXPECT_GE(editor->totalSize(), editor->bundleSize + kBig.size());

    const InstalledApp* spotify = f.find(apps, "spotify");
    ASSERT_TRUE(spotify);
    EXPECT_EQ(spotify->version.value_or(""), "1.2.3");
    EXPECT_EQ(leftoverNames(*spotify), QStringList{"snap/spotify | Snap data"});

    const InstalledApp* tool = f.find(apps, "Tool");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->source, InstalledApp::Source::appImage);
    EXPECT_EQ(tool->version.value_or(""), "1.4");
    EXPECT_FALSE(tool->owner);
    EXPECT_TRUE(tool->userOwnsBundle(f.home));

    const InstalledApp* notes = f.find(apps, "Notes");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->source, InstalledApp::Source::desktopEntry);
    EXPECT_EQ(notes->version.value_or(""), "3.0-1");
    EXPECT_GE(notes->bundleSize, 50000) << "a packaged app counts its package's files";
    EXPECT_EQ(notes->execName, "notes");
    EXPECT_EQ(leftoverNames(*notes), QStringList{".config/Notes | Configuration (name match — review association)"});
    EXPECT_FALSE(notes->userOwnsBundle(f.home)) << "a packaged app is never moved to the Trash";

    const InstalledApp* viewer = f.find(apps, "Viewer");
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->owner) << "a package listing another path is no match";
    EXPECT_FALSE(viewer->userOwnsBundle(f.home)) << "a system desktop entry is not the user's";
}

TEST(LinuxApps, EachManagerGivesItsOwnRemovalCommand)
{
    Fixture f;
    const std::vector<InstalledApp> apps = AppInventory::discover(f.sources);
    const struct {
        QString app;
        QStringList arguments;
        bool guided;
    } cases[] = {
        {"Editor", {"flatpak", "uninstall", "--delete-data", "--user", "--assumeyes", "org.example.Editor"}, true},
        {"spotify", {"snap", "remove", "spotify"}, true},
        {"Notes", {"apt", "remove", "notes"}, false},
    };
    for (const auto& c : cases) {
        const InstalledApp* app = f.find(apps, c.app);
        ASSERT_TRUE(app && app->owner) << c.app.toStdString();
        EXPECT_EQ(app->owner->uninstallArguments(), c.arguments) << c.app.toStdString();
        EXPECT_EQ(app->owner->runsAsGuidedAction(), c.guided) << c.app.toStdString();
        EXPECT_EQ(app->owner->guidedUninstall().has_value(), c.guided) << c.app.toStdString();
    }
    EXPECT_EQ((PackageOwner{PackageOwner::Kind::flatpak, "org.x.App", false}).uninstallCommandLine(),
              "flatpak uninstall --delete-data --system --assumeyes org.x.App")
        << "a system installation is pinned, never the user's copy of the same id";
    EXPECT_FALSE(PackageRecords::flatpak(f.root, "--help", false)) << "an option is never an app id";
}

TEST(LinuxApps, GuidedUninstallsAreDestructiveActionsOfTheTrustedTools)
{
    const GuidedActionCatalog catalog({"/home/me", {"/opt/fake/bin", "/usr/bin"}});
    const struct {
        PackageOwner owner;
        QString id;
        QString title;
        QString owning;
        QStringList trusted;
        QStringList preview;
        QStringList run;
    } cases[] = {
        {{PackageOwner::Kind::flatpak, "org.example.Editor", true}, "flatpak.uninstall.org.example.Editor",
         "Uninstall via Flatpak (`org.example.Editor`)", "Flatpak", {"/opt/fake/bin/flatpak", "/usr/bin/flatpak"},
         {"info", "--user", "org.example.Editor"},
         {"uninstall", "--delete-data", "--user", "--assumeyes", "org.example.Editor"}},
        {{PackageOwner::Kind::flatpak, "org.example.Editor", false}, "flatpak.uninstall.org.example.Editor",
         "Uninstall via Flatpak (`org.example.Editor`)", "Flatpak", {"/opt/fake/bin/flatpak", "/usr/bin/flatpak"},
         {"info", "--system", "org.example.Editor"},
         {"uninstall", "--delete-data", "--system", "--assumeyes", "org.example.Editor"}},
        {{PackageOwner::Kind::snap, "spotify", false}, "snap.remove.spotify", "Remove via Snap (`spotify`)", "Snap",
         {"/opt/fake/bin/snap", "/usr/bin/snap"}, {"list", "spotify"}, {"remove", "spotify"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString() + (c.owner.perUser ? " user" : ""));
        const std::optional<GuidedActionSpec> spec = c.owner.guidedUninstall(catalog);
        ASSERT_TRUE(spec);
        EXPECT_EQ(spec->id, c.id);
        EXPECT_EQ(spec->title, c.title);
        EXPECT_EQ(spec->owner, c.owning);
        EXPECT_EQ(spec->trustedPaths, c.trusted) << "absolute paths only, never the search path";
        EXPECT_EQ(spec->dryRunArguments, c.preview);
        EXPECT_EQ(spec->executeArguments, c.run);
        EXPECT_TRUE(spec->isDestructive);
        EXPECT_TRUE(spec->ruleIDs.isEmpty());
        EXPECT_GT(spec->timeoutSeconds, 0);
        EXPECT_EQ(spec->commandLine(), spec->binaryName + " " + c.run.join(' '));
    }
    // A dpkg package is never run, and a name the tool would read as an option gives no action.
    EXPECT_FALSE((PackageOwner{PackageOwner::Kind::dpkg, "notes", false}).guidedUninstall(catalog));
    EXPECT_FALSE((PackageOwner{PackageOwner::Kind::snap, "--purge", false}).guidedUninstall(catalog));
    EXPECT_FALSE((PackageOwner{PackageOwner::Kind::flatpak, "org.x App", true}).guidedUninstall(catalog));
}

TEST(LinuxApps, RunningAppsAreFoundThroughProc)
{
    Fixture f;
    const std::vector<InstalledApp> apps = AppInventory::discover(f.sources);
    const QString proc = f.root + "/proc";
    writeFile(proc + "/100/cgroup", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                                    "app-flatpak-org.example.Editor-4242.scope\n");
    writeFile(proc + "/100/comm", "bwrap\n");
    writeFile(proc + "/200/cgroup", "0::/user.slice/session-2.scope\n");
    writeFile(proc + "/200/comm", "notes\n");
    writeFile(proc + "/300/comm", "spotify-helper\n");
    writeFile(proc + "/self/comm", "notes\n");
    const QSet<QUuid> running = RunningApps::running(apps, proc);
    QStringList names;
    for (const InstalledApp& app : apps) {
        if (running.contains(app.id)) {
            names << app.name;
        }
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"Editor", "Notes"}));
}

TEST(LinuxApps, LeftoversOfRemovedAppsButNeverOfInstalledOnesOrTheDesktop)
{
    Fixture f;
    const std::vector<InstalledApp> apps = AppInventory::discover(f.sources);
    const std::vector<OrphanGroup> groups = OrphanFinder::scan(apps, f.home, 2'097'152, 60);
    QStringList found;
    for (const OrphanGroup& group : groups) {
        for (const OrphanLeftover& item : group.items) {
            found << item.url.mid(f.home.size() + 1) + " | " + item.category;
        }
    }
    found.sort();
    EXPECT_EQ(found, (QStringList{".local/share/com.gone.widget | Application data (name match — review association)",
                                  ".var/app/org.gone.Player | Flatpak data"}))
        << "installed Flatpak data, dconf and org.gnome folders are never orphans";
}

TEST(LinuxApps, DesktopOwnedFolders)
{
    for (const char* name : {"dconf", "gtk-3.0", "org.gnome.maps", "org.kde.konsole", "pulse", "fontconfig"}) {
        EXPECT_TRUE(AppInventory::isDesktopOwned(name)) << name;
    }
    for (const char* name : {"notes", "org.example.editor", "spotify"}) {
        EXPECT_FALSE(AppInventory::isDesktopOwned(name)) << name;
    }
}
