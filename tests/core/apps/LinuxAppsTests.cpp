// The application inventory over a fixture computer: Flatpak, Snap, AppImage
// and desktop-entry sources, their data folders, package ownership read on
// disk, removal commands, the running check through a fake /proc, and the
// leftovers of removed apps.

#include "core/apps/AppInventory.hpp"
#include "core/apps/OrphanFinder.hpp"
#include "core/apps/RunningApps.hpp"
#include "core/managed/GuidedActionCatalog.hpp"

#include "support/AppFixture.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

const QByteArray& kBig = appFixtureBigFile();

// A computer with one app of every kind and the data of removed ones.
struct LinuxHome {
    // Declaration order matters: root comes from dir, home from root, and sources from both. The
    // constructor body fills the disk last, so the apps have to be discovered after construction.
    QTemporaryDir dir;
    QString root = dir.path();
    QString home = root + "/home/me";
    AppSources sources = AppSources::underRoot(root, home);

    LinuxHome() { buildAppFixture(root, home); }

    // Returns the first app with that name, or null. The pointer refers into the caller's vector
    // and is valid while that vector lives unchanged.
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

// Gives "parent/name | category" for each leftover, in the order the app lists them, so a test can
// compare place and category in one step.
QStringList leftoverNames(const InstalledApp& app)
{
    QStringList out;
    for (const InstalledApp::Leftover& leftover : app.leftovers) {
        out << leftover.path.section('/', -2) + " | " + leftover.category;
    }
    return out;
}

} // namespace

TEST(LinuxApps, EverySourceIsListedWithItsOwnRecordAndData)
{
    LinuxHome f;
    const std::vector<InstalledApp> apps = AppInventory::discover(f.sources);
    QStringList names;
    for (const InstalledApp& app : apps) {
        names << app.name;
    }
    // Sorting makes the comparison independent of the order in which the sources are read. It goes
    // by character code, so "spotify" in lower case comes after the capitals.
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
    // The total includes the data folder as well as the bundle, so it is at least the bundle plus
    // the big fixture file.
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
    // Three cases fix the rule for moving a bundle to the Trash. Tool has no package owner and is
    // the user's, so it may go; Notes belongs to a package, and Viewer has no package but is a
    // system entry, so both are refused.
    EXPECT_TRUE(tool->userOwnsBundle(f.home));

    const InstalledApp* notes = f.find(apps, "Notes");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->source, InstalledApp::Source::desktopEntry);
    EXPECT_EQ(notes->version.value_or(""), "3.0-1");
    EXPECT_GE(notes->bundleSize, 50000) << "a packaged app counts its package's files";
    EXPECT_EQ(notes->execName, "notes");
    // Notes is found by its name and not by an identifier, so the category carries the review
    // note.
    EXPECT_EQ(leftoverNames(*notes), QStringList{".config/Notes | Configuration (name match — review association)"});
    EXPECT_FALSE(notes->userOwnsBundle(f.home)) << "a packaged app is never moved to the Trash";

    const InstalledApp* viewer = f.find(apps, "Viewer");
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->owner) << "a package listing another path is no match";
    EXPECT_FALSE(viewer->userOwnsBundle(f.home)) << "a system desktop entry is not the user's";
}

TEST(LinuxApps, EachManagerGivesItsOwnRemovalCommand)
{
    LinuxHome f;
    const std::vector<InstalledApp> apps = AppInventory::discover(f.sources);
    // The last field tells whether the app may run the command itself. For apt it is false: the
    // arguments are still given, but no guided action exists.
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
        // Both the app and its owner must be present before the lines below dereference them.
        ASSERT_TRUE(app && app->owner) << c.app.toStdString();
        EXPECT_EQ(app->owner->uninstallArguments(), c.arguments) << c.app.toStdString();
        EXPECT_EQ(app->owner->runsAsGuidedAction(), c.guided) << c.app.toStdString();
        EXPECT_EQ(app->owner->guidedUninstall().has_value(), c.guided) << c.app.toStdString();
    }
    // The third field is perUser. False has to give --system explicitly, as the same id can be
    // installed in both places.
    EXPECT_EQ((PackageOwner{PackageOwner::Kind::flatpak, "org.x.App", false}).uninstallCommandLine(),
              "flatpak uninstall --delete-data --system --assumeyes org.x.App")
        << "a system installation is pinned, never the user's copy of the same id";
    EXPECT_FALSE(PackageRecords::flatpak(f.root, "--help", false)) << "an option is never an app id";
}

TEST(LinuxApps, GuidedUninstallsAreDestructiveActionsOfTheTrustedTools)
{
    // Each trusted path below is one of these two folders joined with the tool's name, in the
    // order given here.
    const GuidedActionCatalog catalog({"/home/me", {"/opt/fake/bin", "/usr/bin"}});
    const struct {
        PackageOwner owner;
        QString id;
        QString title;
        QString owning;
        QStringList trusted;
        // The preview asks about the package with info or list and changes nothing, while the run
        // arguments remove it. For Flatpak both name the same installation, so the preview
        // describes the copy that would go.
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
        // The two Flatpak cases share one action id, so the suffix tells a failing user case from
        // the system one.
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
        // No cleaning rule is tied to these actions; they come from the package owner alone.
        EXPECT_TRUE(spec->ruleIDs.isEmpty());
        EXPECT_GT(spec->timeoutSeconds, 0);
        // The command line shown to the user has the plain tool name, not one of the trusted
        // absolute paths.
        EXPECT_EQ(spec->commandLine(), spec->binaryName + " " + c.run.join(' '));
    }
    // A dpkg package is never run, and a name the tool would read as an option gives no action.
    EXPECT_FALSE((PackageOwner{PackageOwner::Kind::dpkg, "notes", false}).guidedUninstall(catalog));
    // Starts with a dash, so snap would take it for an option. The Flatpak id in the next check
    // contains a space and is refused too.
    EXPECT_FALSE((PackageOwner{PackageOwner::Kind::snap, "--purge", false}).guidedUninstall(catalog));
    EXPECT_FALSE((PackageOwner{PackageOwner::Kind::flatpak, "org.x App", true}).guidedUninstall(catalog));
}

TEST(LinuxApps, RunningAppsAreFoundThroughProc)
{
    LinuxHome f;
    const std::vector<InstalledApp> apps = AppInventory::discover(f.sources);
    const QString proc = f.root + "/proc";
    // The program name of this process is bwrap, which tells nothing about the app. Editor can be
    // recognised only by the application id inside the control group's name.
    writeFile(proc + "/100/cgroup", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
                                    "app-flatpak-org.example.Editor-4242.scope\n");
    writeFile(proc + "/100/comm", "bwrap\n");
    // This group names no app, so Notes has to be found by its program name, which equals its
    // execName.
    writeFile(proc + "/200/cgroup", "0::/user.slice/session-2.scope\n");
    writeFile(proc + "/200/comm", "notes\n");
    // A name that merely begins with "spotify" is no match, so the snap must not be reported as
    // running. This process also has no cgroup file, which must not stop the search.
    writeFile(proc + "/300/comm", "spotify-helper\n");
    writeFile(proc + "/self/comm", "notes\n");
    // The result holds ids, so the names are found by walking the same apps vector. An app appears
    // once however many processes it has.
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
    LinuxHome f;
    const std::vector<InstalledApp> apps = AppInventory::discover(f.sources);
    // Uses a limit of 2097152 bytes and an age of 60 days. The installed apps are passed in so
    // that their data can be ruled out.
    const std::vector<OrphanGroup> groups = OrphanFinder::scan(apps, f.home, 2'097'152, 60);
    QStringList found;
    for (const OrphanGroup& group : groups) {
        for (const OrphanLeftover& item : group.items) {
            // Drops the home path and its slash, so the expected texts do not depend on the
            // temporary folder.
            found << item.path.mid(f.home.size() + 1) + " | " + item.category;
        }
    }
    found.sort();
    // A folder under .var/app is named after the exact Flatpak id and gets a plain category. A
    // reverse-DNS name in .local/share is weaker evidence, so it carries the review note.
    EXPECT_EQ(found, (QStringList{".local/share/com.gone.widget | Application data (name match — review association)",
                                  ".var/app/org.gone.Player | Flatpak data"}))
        << "installed Flatpak data, dconf and org.gnome folders are never orphans";
}

TEST(LinuxApps, DesktopOwnedFolders)
{
    // Some entries are complete folder names and others belong to a desktop's prefix, such as
    // org.gnome and org.kde. The second list shows that an ordinary reverse-DNS name is not enough
    // to be counted as the desktop's.
    for (const char* name : {"dconf", "gtk-3.0", "org.gnome.maps", "org.kde.konsole", "pulse", "fontconfig"}) {
        EXPECT_TRUE(AppInventory::isDesktopOwned(name)) << name;
    }
    for (const char* name : {"notes", "org.example.editor", "spotify"}) {
        EXPECT_FALSE(AppInventory::isDesktopOwned(name)) << name;
    }
}

// A Linux app's data folder is named after its desktop-file id, its Exec
// program, StartupWMClass or package far more often than after Name=.
TEST(LinuxApps, DataFoldersFoundByTheNamesLinuxGivesThem)
{
    // The marker is appended to a category when a folder was matched by a looser name. The folder
    // named exactly after the desktop-file id, org.example.Sketch, goes without it.
    const QString byName = QString::fromUtf8(AppInventory::kNameMatchMarker);
    struct Case {
        const char* what;
        QString id;       // desktop-file id
        QString entry;    // the keys after Type=Application
        QString package;  // a dpkg package listing the entry, or empty
        QString folder;   // home-relative data folder
        QString category; // empty: must not be found
    } cases[] = {
        {"name with a note", "display-im6.q16",
         "Name=ImageMagick (color depth=q16)\nExec=display-im6.q16 %F\nStartupWMClass=display-im6.q16\n",
         "imagemagick-6.q16", ".config/ImageMagick", "Configuration" + byName},
        {"desktop-file id", "org.example.Sketch", "Name=Sketch Pad\nExec=sketchpad\n", "",
         ".local/share/org.example.Sketch", "Application data"},
        {"last part of a reverse-DNS id", "org.example.Painter", "Name=Paint Studio\nExec=paint-bin\n", "",
         ".config/painter", "Configuration" + byName},
        {"Exec program", "writer", "Name=Example Writer\nExec=/usr/bin/exwriter %U\n", "", ".config/exwriter",
         "Configuration" + byName},
        {"Exec program without its version", "photo", "Name=Photo Program\nExec=photoed-2.10 %U\n", "",
         ".config/PhotoEd", "Configuration" + byName},
        {"StartupWMClass", "chat", "Name=Chat\nExec=/opt/chat/launch\nStartupWMClass=ChatDesk\n", "",
         ".config/ChatDesk", "Configuration" + byName},
        {"package", "mail-client", "Name=Mail\nExec=mailer\n", "mailsuite", ".cache/mailsuite", "Caches" + byName},
        {"a launcher is no name", "runner", "Name=Runner\nExec=/usr/bin/java -jar /opt/runner.jar\n", "",
         ".cache/java", ""},
        {"the desktop's own folder", "tweaks", "Name=Tweaks\nExec=dconf-editor\nStartupWMClass=dconf\n", "",
         ".config/dconf", ""},
        {"a two-letter program", "vi-app", "Name=Text Editor\nExec=vi\n", "", ".config/vi", ""},
    };
    // Each case gets its own root with a single app, so no other entry can claim the folder.
    // Matching ignores case, as "painter" is found for org.example.Painter, and it trims names:
    // "ImageMagick (color depth=q16)" becomes ImageMagick and "photoed-2.10" finds PhotoEd. Shared
    // launchers such as java, the desktop's own folders and names as short as "vi" find nothing,
    // since they could take in data of other programs.
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString root = dir.path();
        const QString home = root + "/home/me";
        const QString desktop = root + "/usr/share/applications/" + c.id + ".desktop";
        writeFile(desktop, ("[Desktop Entry]\nType=Application\n" + c.entry).toUtf8());
        if (!c.package.isEmpty()) {
            // The package is tied to the app by its file list containing the path of the desktop
            // entry. That makes "mailsuite" a name to search for, although neither the entry nor
            // its id mentions it.
            writeFile(root + "/var/lib/dpkg/info/" + c.package + ".list", (desktop + "\n").toUtf8());
        }
        // One byte is enough, because listing an installed app's data has no size limit, unlike
        // the scan for leftovers of removed apps.
        writeFile(home + '/' + c.folder + "/data", "d");
        const std::vector<InstalledApp> apps = AppInventory::discover(AppSources::underRoot(root, home));
        // Must stop the test on failure, since front() on an empty vector is undefined.
        ASSERT_EQ(apps.size(), 1u) << c.what;
        QStringList found;
        for (const InstalledApp::Leftover& leftover : apps.front().leftovers) {
            found << leftover.path.mid(home.size() + 1) + " | " + leftover.category;
        }
        // An empty category expects no leftovers at all, not merely the absence of this folder.
        const QStringList expected =
            c.category.isEmpty() ? QStringList() : QStringList{c.folder + " | " + c.category};
        EXPECT_EQ(found, expected) << c.what;
    }
}

// Leftovers of removed apps on a Linux home: a Flatpak's sandbox data of an
// id nothing installed has is a leftover whatever its prefix (the desktop's
// own folder names say nothing about ~/.var/app); plain-named folders in the
// XDG folders are not reverse-DNS names and stay out, as the screen's
// explanation says; an entry whose date cannot be read is kept.
TEST(LinuxApps, LeftoversOfRemovedAppsOnALinuxHome)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString home = root + "/home/me";
    // The same large content goes into every folder, so size excludes none of them and the outcome
    // rests on name, place, date and installed apps.
    const QByteArray& big = appFixtureBigFile();
    const struct {
        QString folder;
        int ageDays; // 0: its date cannot be read
        bool offered;
    } cases[] = {
        {".var/app/com.spotify.Client", 120, true},
        {".var/app/org.gnome.Builder", 120, true},
        {".var/app/org.kde.kdenlive", 120, true},
        {".var/app/org.freedesktop.Piper", 120, true},
        {".var/app/com.jetbrains.PyCharm-Community", 120, true},
        {".var/app/com.slack.Slack", 0, true},
        {".var/app/org.gnome.Maps", 120, false},        // installed
        {".var/app/org.gnome.Recent", 10, false},       // changed lately
        {".local/share/com.gone.widget", 120, true},
        {".local/share/org.gnome.Shell", 120, false},   // the desktop's own
        {".config/org.kde.plasmashell", 120, false},    // the desktop's own
        {".config/Slack", 120, false},
        {".config/discord", 120, false},
        {".cache/spotify", 120, false},
        {".config/com.example.chatdesk", 120, false},   // claimed by an installed app's window class
    };
    QSet<QString> undated;
    for (const auto& c : cases) {
        writeFile(home + '/' + c.folder + "/data", big);
        if (c.ageDays > 0) {
            // Runs after the data file is written, because adding the file renews the folder's
            // date.
            age(home + '/' + c.folder, c.ageDays);
        } else {
            // This folder was written a moment ago, so its real date would rule it out as recent.
            // It is offered only because the date function below reports none.
            undated.insert(home + '/' + c.folder);
        }
    }
    // The window class ChatDesk claims .config/com.example.chatdesk through its last part, with
    // case ignored. Neither the name Chat nor the program "launch" would do so.
    writeFile(root + "/usr/share/applications/chat.desktop",
              "[Desktop Entry]\nType=Application\nName=Chat\nExec=launch\nStartupWMClass=ChatDesk\n");
    // An exported entry in the user's Flatpak folder makes org.gnome.Maps an installed app. Its
    // sandbox data is therefore kept, while that of org.gnome.Builder, with the same prefix, is
    // offered.
    writeFile(home + "/.local/share/flatpak/app/org.gnome.Maps/current/active/export/share/applications/"
                     "org.gnome.Maps.desktop",
              "[Desktop Entry]\nType=Application\nName=Maps\nExec=gnome-maps\n");
    const std::vector<InstalledApp> apps = AppInventory::discover(AppSources::underRoot(root, home));
    // Stands between the scan and the disk: it returns no date for the chosen paths and the real
    // modification date for the rest. It refers to the local set, which outlives the scan.
    const auto dates = [&undated](const QString& path) -> std::optional<QDateTime> {
        return undated.contains(path) ? std::nullopt : OrphanFinder::modificationDate(path);
    };
    QSet<QString> found;
    for (const OrphanGroup& group :
         OrphanFinder::scan(apps, home, 2'097'152, 60, QDateTime::currentDateTimeUtc(), {}, dates)) {
        for (const OrphanLeftover& item : group.items) {
            found.insert(item.path.mid(home.size() + 1));
            // A missing date has to reach the result as missing, not be replaced by some other
            // date.
            EXPECT_EQ(item.modified.has_value(), !undated.contains(item.path)) << item.path.toStdString();
        }
    }
    // Walks the whole table and not just the results, so a folder wrongly left out fails as well
    // as one wrongly offered.
    for (const auto& c : cases) {
        EXPECT_EQ(found.contains(c.folder), c.offered) << c.folder.toStdString();
    }
}

// An AppImage and the launcher entry that runs it are one app: one row,
// named as the launcher names it, its data counted once, and the user's own
// launcher goes with it.
TEST(LinuxApps, AnAppImageAndItsLauncherAreOneApp)
{
    // The merged cases differ in how Exec reaches the image: a bare path, quotes with a field
    // code, env with a variable set first, and a link. The last case runs a different program and
    // must stay separate even though its name also contains "zettel".
    const struct {
        const char* what;
        QString launcher; // home-relative desktop entry
        QString exec;     // "~" is the home
        bool merged;
    } cases[] = {
        {"the launcher runs it by its path", ".local/share/applications/appimagekit-zettel.desktop",
         "~/Applications/Zettel-1.2.AppImage", true},
        {"quoted, with field codes", ".local/share/applications/zettel.desktop",
         "\"~/Applications/Zettel-1.2.AppImage\" %U", true},
        {"through env", ".local/share/applications/zettel.desktop",
         "env DESKTOPINTEGRATION=1 ~/Applications/Zettel-1.2.AppImage %U", true},
        {"through a link to it", ".local/share/applications/zettel.desktop", "~/.local/bin/zettel", true},
        {"another program", ".local/share/applications/zettel.desktop", "/usr/bin/zettel-notes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString root = dir.path();
        const QString home = root + "/home/me";
        const QString image = home + "/Applications/Zettel-1.2.AppImage";
        // The bytes are filler, so the image can be recognised by its name and place but not by
        // its contents.
        writeFile(image, QByteArray(300'000, 'z'));
        QDir().mkpath(home + "/.local/bin");
        // Present in every case, though only the fourth launcher uses it. To merge that one, the
        // link has to be followed to the image.
        QFile::link(image, home + "/.local/bin/zettel");
        // A desktop entry gets no tilde expansion, so the real home is put in before the file is
        // written.
        writeFile(home + '/' + c.launcher, ("[Desktop Entry]\nType=Application\nName=Zettel Notes\nIcon=zettel\nExec=" +
                                            QString(c.exec).replace("~", home) + "\nStartupWMClass=zettel\n")
                                               .toUtf8());
        writeFile(home + "/.config/zettel/settings.json", QByteArray(3000, 's'));
        const std::vector<InstalledApp> apps = AppInventory::discover(AppSources::underRoot(root, home));
        QStringList rows;
        qint64 counted = 0;
        for (const InstalledApp& app : apps) {
            rows << app.name;
            for (const InstalledApp::Leftover& leftover : app.leftovers) {
                // Counts over all rows. If the image and its launcher each claimed the folder, the
                // sum would be 2 even though each row looked right by itself.
                counted += leftover.path.endsWith("/.config/zettel") ? 1 : 0;
            }
        }
        // A launcher for another program leaves two rows, the image and the entry. The checks
        // below describe a merged app, so they are skipped.
        if (!c.merged) {
            EXPECT_EQ(rows.size(), 2);
            continue;
        }
        ASSERT_EQ(rows, QStringList{"Zettel Notes"});
        const InstalledApp& app = apps.front();
        // The merged row takes its source and path from the image, and its name and icon from the
        // launcher.
        EXPECT_EQ(app.source, InstalledApp::Source::appImage);
        EXPECT_EQ(app.path, image);
        EXPECT_EQ(app.iconName, "zettel");
        EXPECT_EQ(counted, 1) << "its data is counted once";
        QStringList leftovers;
        for (const InstalledApp::Leftover& leftover : app.leftovers) {
            leftovers << leftover.path.mid(home.size() + 1) + " | " + leftover.category;
        }
        leftovers.sort();
        // The launcher file itself is listed as a leftover, so removing the app takes it along.
        // The expected list is written in sorted order: ".config" comes before ".local".
        EXPECT_EQ(leftovers, (QStringList{".config/zettel | Configuration (name match — review association)",
                                          c.launcher + " | Launcher"}));
        // Adds the bundle and each leftover by hand. An exact match shows that totalSize counts
        // nothing twice and omits neither the data folder nor the launcher.
        qint64 sum = app.bundleSize;
        for (const InstalledApp::Leftover& leftover : app.leftovers) {
            sum += leftover.size;
        }
        EXPECT_EQ(app.totalSize(), sum);
    }
}
