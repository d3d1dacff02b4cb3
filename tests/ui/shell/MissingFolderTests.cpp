// A folder the application remembers and that is gone (moved, renamed or
// removed) is said to be gone, naming the command that scans it where it is
// now, on every road that rescans one: a recent folder, a saved scan's
// "Rescan Now", a cleanup's "Rescan". A folder the account may not read still
// gets the permission text.

#include "core/cleanup/CleanupQueue.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/state/AppState.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/MenuCommands.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/shell/Sidebar.hpp"

#include "support/TestSupport.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using namespace qv;
using namespace qvtest;

namespace missingfolder {

QString home() { return QDir::homePath(); }
QString folder() { return home() + "/Projekte/alt"; }

struct Case {
    const char* name;
    bool saved;                                  // the first scan is kept with the saved scans
    std::function<void()> change;                // what happens to the folder after that scan
    std::function<void(QuorvaneApp&)> rescan;    // the road the person takes
    bool unreadable = false;                     // the account may not read the folder (then)
    QString message;                             // the "Scan failed" alert's message
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

QAction* actionNamed(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// "Rescan Now" in the context menu of the folder's row in Recent.
void rescanNow(QuorvaneApp& app)
{
    auto* sidebar = app.mainWindow()->findChild<Sidebar*>();
    ASSERT_FALSE(app.state().recents().items().isEmpty());
    std::unique_ptr<QMenu> menu = sidebar->recentMenu(app.state().recents().items().front());
    QAction* rescan = actionNamed(*menu, "Rescan Now");
    ASSERT_NE(rescan, nullptr);
    rescan->trigger();
}

// The folder's row in Recent, for a folder without saved results.
void recentRow(QuorvaneApp& app)
{
    QAbstractButton* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        row = app.mainWindow()->findChild<QAbstractButton*>("recent:" + folder());
        return row && row->isVisible();
    }));
    row->click();
}

// "Rescan" in the results of a cleanup of an item of the folder, opened with
// "Cleanup Results…".
void cleanupRescan(QuorvaneApp& app)
{
    CleanupSession session;
    session.id = QUuid::createUuid();
    session.started = QDateTime::currentDateTimeUtc();
    session.finished = session.started;
    session.state = CleanupSession::State::completed;
    const QUuid item = QUuid::createUuid();
    session.items.push_back({item, "build.log", folder() + "/build.log", 4096, "file", std::nullopt});
    session.results.push_back({item, CleanupSession::Outcome::moved, std::nullopt, std::nullopt});
    ASSERT_TRUE(app.state().cleanup().sessions().save(session));
    QAction* results = app.menus()->action("cleanupResults");
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(waitUntil([&] { return results->isEnabled(); }));
    results->trigger();
    QPushButton* rescan = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* view : app.mainWindow()->findChildren<CleanupSessionResultsView*>()) {
            rescan = view->isVisible() && view->rescanButton() && view->rescanButton()->isEnabled() ? view->rescanButton()
                                                                                                   : rescan;
        }
        return rescan != nullptr;
    }));
    rescan->click();
}

std::vector<Case> cases()
{
    const auto removed = [] { ASSERT_TRUE(QDir(folder()).removeRecursively()); };
    const auto moved = [] { ASSERT_TRUE(QDir().rename(folder(), home() + "/Archiv-alt")); };
    const auto parentRemoved = [] { ASSERT_TRUE(QDir(home() + "/Projekte").removeRecursively()); };
    const QString gone = QString::fromUtf8(". The folder no longer exists; it may have been moved, renamed or removed. "
                                           "To scan it where it is now, choose it with Scan a Folder\u2026");
    const QString denied = QString::fromUtf8(". Check the folder\u2019s permissions, or pick another folder with Scan "
                                             "a Folder\u2026");
    return {
        {"a recent folder that was moved", false, moved, recentRow, false,
         "Quorvane could not read ~/Projekte/alt" + gone},
        {"a recent folder whose parent was removed", false, parentRemoved, rescanNow, false,
         "Quorvane could not read ~/Projekte/alt" + gone},
        {"a saved scan's folder that was removed, Rescan Now", true, removed, rescanNow, false,
         "Quorvane could not read ~/Projekte/alt" + gone},
        {"a cleaned folder that was removed, Rescan in the cleanup's results", true, removed, cleanupRescan, false,
         "Quorvane could not read ~/Projekte/alt" + gone},
        {"a saved scan's folder the account may no longer read", true, [] {}, rescanNow, true,
         "Quorvane could not read ~/Projekte/alt" + denied},
    };
}

void TheMessageSaysWhatHappenedAndNamesTheRealCommand(const Case& c)
{
    QDir().mkpath(home() + "/.local/share/Trash/files");
    ASSERT_TRUE(writeFile(folder() + "/build.log", QByteArray(4096, 'l')));
    ASSERT_TRUE(writeFile(folder() + "/src/main.c", "int main;"));

    QuorvaneApp app;
    AppState& state = app.state();
    // The real scanner; when the case says so, the folder's own attributes
    // cannot be read, as for an account without permission on its parent
    // (the tests run as root, which reads anything).
    auto deny = std::make_shared<std::atomic<bool>>(false);
    auto faults = std::make_shared<ScanFaults>();
    faults->readAttributes = [deny, root = folder().toStdString()](std::string_view path) {
        return *deny && path == root ? EACCES : 0;
    };
    auto scanner = std::make_shared<DiskScanner>(DiskScanner::Environment{.faults = faults});
    state.services().scanRunner = [scanner](const QString& root, bool summaryOnly,
                                            const std::function<void(const ScanProgress&)>& onProgress,
                                            std::stop_token token) {
        ScanConfiguration configuration = ScanConfiguration::defaults();
        configuration.summaryOnly = summaryOnly;
        return scanner->scan(root, configuration,
                             summaryOnly ? DiskScanner::IndexFactory{} : DiskScanner::defaultIndexFactory(),
                             onProgress, token);
    };
    app.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    state.startScan(folder(), {.acceptStorageWarning = true, .summaryOnly = !c.saved});
    ASSERT_TRUE(waitUntil([&] { return state.session().scan().has_value() && !state.session().isScanning(); }, 60000));
    if (c.saved) {
        ASSERT_TRUE(waitUntil([&] { return state.scanStore().mostRecent(folder()).has_value(); }, 10000));
    }
    state.setTab(AppTab::home);

    c.change();
    *deny = c.unreadable;
    c.rescan(app);

    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        alert = app.mainWindow()->root()->scanFailedAlert();
        return alert && alert->isVisible();
    }, 20000)) << "no alert; scan error: " << state.session().scanError().value_or("-").toStdString();
    EXPECT_EQ(alert->text(), "Scan failed");
    QString message = c.message;
    EXPECT_EQ(alert->informativeText(), message.replace("~/", home() + "/"));
}

class MissingFolder : public ::testing::TestWithParam<Case> {};

} // namespace missingfolder

using missingfolder::MissingFolder;

TEST_P(MissingFolder, TheMessageSaysWhatHappenedAndNamesTheRealCommand)
{
    missingfolder::TheMessageSaysWhatHappenedAndNamesTheRealCommand(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Home, MissingFolder, ::testing::ValuesIn(missingfolder::cases()),
                         [](const auto& info) { return qvtest::caseName(info.param.name); });
