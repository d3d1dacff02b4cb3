// Saved Comparisons over two real scans of a home that holds what Linux homes
// hold: a symbolic link, a socket, a FIFO and files kept under several names
// (one in the Trash). Such entries are never measured in any scan, so they
// leave a comparison complete: an unchanged home shows no change whatever
// order the scans met the names in, and a folder added and one removed are
// listed as such with the total. An unreadable folder still makes it partial.

#include "core/comparison/SavedComparisons.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/state/AppState.hpp"
#include "ui/comparison/ComparisonDashboard.hpp"
#include "ui/comparison/SavedComparisonsTab.hpp"

#include "support/FixtureTools.hpp"
#include "support/LinkedHome.hpp"
#include "support/RealScanRunner.hpp"
#include "support/SavedPoints.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qv;
using namespace qvtest;

namespace {

// The program's own data, settings and caches live outside the scanned home
// here, so that saving a comparison point changes nothing the scans measure.
class DataOutsideHome {
public:
    // Notes the present value of each variable, then points it at its own subfolder, for example
    // outside-1/xdg_data_home. QSettings keeps its own paths and would not follow a changed
    // variable, so it is redirected as well, after the variables are set.
    explicit DataOutsideHome(const QString& place)
    {
        const QString outside = sandboxRoot() + "/" + place;
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
            saved_.emplace_back(name, qgetenv(name));
            qputenv(name, (outside + "/" + QString::fromLatin1(name).toLower()).toUtf8());
        }
        setSettingsFolder(qEnvironmentVariable("XDG_CONFIG_HOME"));
    }
    // Puts the noted values back first, since the settings folder is read from the restored
    // variable.
    ~DataOutsideHome()
    {
        for (const auto& [name, value] : saved_) {
            qputenv(name, value);
        }
        setSettingsFolder(qEnvironmentVariable("XDG_CONFIG_HOME"));
    }

private:
    // QSettings holds a separate path for each format, so both are set.
    static void setSettingsFolder(const QString& folder)
    {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, folder);
        }
    }
    // The names point at string literals, which live as long as the program, so keeping bare
    // pointers is enough.
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

// Binding creates the socket's entry in the file system, and closing the descriptor does not
// remove it. Nothing has to listen for a scan to meet it.
void makeSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    // Strictly less, so that at least one zero from the initialisation above remains as the
    // terminator.
    ASSERT_LT(size_t(bytes.size()), sizeof(address.sun_path));
    std::copy(bytes.begin(), bytes.end(), address.sun_path);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0) << path.toStdString();
    ::close(fd);
}

} // namespace

TEST(HomeComparison, LinksSocketsAndOtherNamesLeaveTheComparisonCompleteAnUnreadableFolderDoesNot)
{
    // Each case deletes and refills this folder, so HOME must already point at a throwaway folder
    // when the test starts.
    const QString home = QDir::homePath();
    const QString privat = home + "/Privat";
    struct Case {
        const char* name;
        // The order in which each scan walks the folders, given to its runner.
        WalkOrder first, second;
        bool addAndRemove;
        // The folder both scans are refused, or empty when everything can be read.
        QString unreadable;
        QStringList expected; // the dashboard below its dates line
    };
    const QString notAdded = QStringLiteral("Folder totals include their subfolders and must not be added together. "
                                            "These are measured size changes, not estimates of recoverable space. "
                                            "Renamed or moved folders can appear as removed and added.");
    // The second and third cases make the same changes on disk but expect different words. In the
    // second, 102,400 bytes come and 147,456 go, which leaves -45,056, shown as 45 KB with a minus
    // sign. In the third, neither folder is labelled, because one folder could not be read. Its 12
    // fits the tree: the home, Documents, Musik, Projekte, Archiv, 2024, .local, share, app,
    // Trash, files and info are readable in both scans, while Alt and Neu each exist in only one.
    const Case cases[] = {
        {"nothing changed; the second scan meets every name in the other order", WalkOrder::oneByOneInNameOrder,
         WalkOrder::oneByOneReversed, false, {},
         {"Zero KB measured size on disk", notAdded, "[All changes]", "[Added (0)]", "[Removed (0)]",
          "[Changed (0)]", "Showing: All changes", "No measured folder size changes in this category."}},
        {"a folder added and one removed", WalkOrder::sideBySide, WalkOrder::sideBySide, true, {},
         {QString::fromUtf8("\u2212") + "45 KB measured size on disk", notAdded, "[All changes]", "[Added (1)]",
          "[Removed (1)]", "[Changed (0)]", "Showing: All changes", home + "/Alt",
          QString::fromUtf8("\u2212") + "147 KB", QString::fromUtf8("Removed \u00b7 147 KB \u2192 Zero KB"),
          home + "/Neu", "+102 KB", QString::fromUtf8("Added \u00b7 Zero KB \u2192 102 KB")}},
        {"the same with a folder the user may not read", WalkOrder::sideBySide, WalkOrder::sideBySide, true, privat,
         {QString::fromUtf8("Partial coverage \u00b7 12 folders measured in both scans. Missing folders are not "
                            "labelled added or removed, and an overall growth total is unavailable."),
          notAdded, "[All changes]", "[Added (0)]", "[Removed (0)]", "[Changed (0)]", "Showing: All changes",
          "No measured folder size changes in this category."}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new data folder for each case keeps points saved by an earlier case out of this one's
        // list. Declared before the model and the tab, it outlives them and restores the
        // environment last.
        const DataOutsideHome data("outside-" + QString::number(++run));
        QDir(home).removeRecursively();
        // Files in whole blocks, so each folder's size on disk is its bytes.
        ASSERT_TRUE(writeFile(home + "/Documents/a.csv", QByteArray(200'704, 'a')));
        // Both names lead to the same file, so which one a scan meets first depends on the walk
        // order. The audio file below has three names for the same reason.
        hardLink(home + "/Documents/a.csv", home + "/.local/share/Trash/files/a-link.csv");
        ASSERT_TRUE(writeFile(home + "/.local/share/Trash/info/a-link.csv.trashinfo", QByteArray(4096, 'i')));
        ASSERT_TRUE(writeFile(home + "/Musik/lied.flac", QByteArray(303'104, 'm')));
        hardLink(home + "/Musik/lied.flac", home + "/Projekte/lied.flac");
        hardLink(home + "/Musik/lied.flac", home + "/Archiv/2024/lied.flac");
        // The target is relative to the link's own folder, so it leads to the home's Documents.
        ASSERT_TRUE(QFile::link("../Documents", home + "/Projekte/site"));
        QDir().mkpath(home + "/.local/share/app");
        makeSocket(home + "/.local/share/app/app.sock");
        ASSERT_EQ(::mkfifo(QFile::encodeName(home + "/.local/share/app/events").constData(), 0600), 0);
        ASSERT_TRUE(writeFile(home + "/Alt/old.bin", QByteArray(147'456, 'o')));
        ASSERT_TRUE(writeFile(privat + "/tagebuch.txt", QByteArray(4096, 't')));

        // Atomic, so the count holds whichever thread calls the runner.
        std::atomic<int> scans{0};
        const AppServices::ScanRunner firstRunner = realScanRunner(c.first, c.unreadable.toStdString());
        const AppServices::ScanRunner secondRunner = realScanRunner(c.second, c.unreadable.toStdString());
        AppServices services;
        services.volumeProvider = [] { return std::vector<VolumeInfo>{}; };
        // The first scan uses the first walk order and every later one the second. The runners and
        // the counter are captured by reference and must outlive the model, which is why they are
        // declared before it.
        services.scanRunner = [&](const QString& root, bool summaryOnly,
                                  const std::function<void(const ScanProgress&)>& progress, std::stop_token token) {
            return (scans++ == 0 ? firstRunner : secondRunner)(root, summaryOnly, progress, token);
        };
        AppState model(std::move(services));
        SavedComparisonsTab tab(model);
        tab.resize(1440, 900);
        tab.show();
        const auto scan = [&] { return qvtest::scanAgain(model, home); };
        ASSERT_TRUE(scan()) << model.session().scanError().value_or("").toStdString();
        // The first scan becomes the baseline, so it must be saved before the tree is changed.
        ASSERT_TRUE(waitUntil([&] { return tab.saveButton()->isEnabled(); }));
        tab.saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !model.snapshots().isSaving() && !model.snapshots().snapshots().empty(); }))
            << model.snapshots().lastError().value_or("").toStdString();

        // Alt held 36 blocks of 4096 bytes and Neu holds 25, so the home ends up 11 blocks
        // smaller.
        if (c.addAndRemove) {
            ASSERT_TRUE(QDir(home + "/Alt").removeRecursively());
            ASSERT_TRUE(writeFile(home + "/Neu/new.bin", QByteArray(102'400, 'n')));
        }
        ASSERT_TRUE(scan()) << model.session().scanError().value_or("").toStdString();
        // The button is looked up anew on each try, and again for the click, so no pointer is kept
        // while the tab may still be changing.
        ASSERT_TRUE(waitUntil([&] {
            QPushButton* compare = buttonWithText(tab, "Compare with current scan");
            return !tab.model().preparingCurrent() && compare && compare->isEnabled();
        }));
        buttonWithText(tab, "Compare with current scan")->click();
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return tab.findChild<ComparisonDashboard*>() != nullptr;
        }));
        settleEvents();
        const ComparisonDashboard* dashboard = tab.findChild<ComparisonDashboard*>();
        QStringList shown = textsAsDrawn(*dashboard);
        // Makes sure there is something to take before the heading and the dates line are removed
        // from the list.
        ASSERT_GE(shown.size(), 3);
        EXPECT_EQ(shown.takeFirst(), "What grew?");
        // The dates differ from run to run, so only the start of this line is checked.
        EXPECT_TRUE(shown.takeFirst().startsWith("Baseline: "));
        // Joined into one text, so a missing, extra or misplaced line fails the check and the
        // message shows both versions whole.
        EXPECT_EQ(shown.join("\n").toStdString(), c.expected.join("\n").toStdString());
    }
}
