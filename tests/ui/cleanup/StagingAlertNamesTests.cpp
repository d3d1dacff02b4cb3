// The "Could not stage item" alert names the item (and a duplicate's kept
// copy) in its one-line form: a line feed in a name shows as a mark, never as
// a second line that reads like another message.

#include "core/cleanup/CleanupQueue.hpp"
#include "core/state/AppState.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/MenuCommands.hpp"
#include "ui/shell/QuorvaneApp.hpp"

#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using namespace qvtest;

namespace alertnames {

QString home() { return QDir::homePath(); }

struct Case {
    const char* name;
    std::function<void(QuorvaneApp&)> refuse; // what the person does, once the home is scanned
    QString message;                          // the alert's message ("~/" is the home folder)
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

DiskNodePtr nodeAt(const DiskNodePtr& root, const QString& relative)
{
    DiskNodePtr at = root;
    for (const QString& part : relative.split('/')) {
        DiskNodePtr next;
        for (const DiskNodePtr& child : at ? at->children : std::vector<DiskNodePtr>{}) {
            next = child->name == part ? child : next;
        }
        at = next;
    }
    return at;
}

// "Stage for Cleanup" on an item selected in Explore.
void stageFromExplore(QuorvaneApp& app, const QString& relative)
{
    const DiskNodePtr node = nodeAt(app.state().session().scan()->root, relative);
    ASSERT_NE(node, nullptr) << relative.toStdString();
    app.state().setTab(AppTab::scan);
    app.state().select(node);
    app.menus()->action("stage")->trigger();
}

// "Stage extra" on the copy of the one duplicate group, its kept copy
// deleted after the search.
void stageExtraAfterTheKeptCopyWent(QuorvaneApp& app, const QString& kept, const QString& extra)
{
    AppState& state = app.state();
    state.setTab(AppTab::duplicates);
    QPushButton* find = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        find = shownButton(*app.mainWindow(), "findDuplicates");
        return find && find->isEnabled();
    }));
    find->click();
    ASSERT_TRUE(waitUntil([&] { return !state.analyses().isFindingDuplicates() && !state.analyses().duplicates().empty(); }, 30000));
    ASSERT_TRUE(QFile::remove(home() + "/" + kept));
    // The group's one extra copy: the other sorts first and stays.
    ASSERT_LT(kept.toUtf8(), extra.toUtf8());
    QPushButton* stage = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (stage = shownButton(*app.mainWindow(), "stageExtra")) != nullptr; }));
    stage->click();
}

std::vector<Case> cases()
{
    return {
        {"a protected item whose name holds a line feed",
         [](QuorvaneApp& app) { stageFromExplore(app, ".ssh/alter\nschluessel"); },
         "alter\u23CEschluessel: This location is protected. Choose individual personal files instead."},
        {"an unreadable folder whose name holds a line feed",
         [](QuorvaneApp& app) { stageFromExplore(app, "Dokumente/Privat\nArchiv"); },
         "Privat\u23CEArchiv: This folder cannot be read, so what it holds cannot be reviewed. To include it, give "
         "your account read permission on it, then scan again."},
        {"a duplicate whose kept copy's name holds a line feed",
         [](QuorvaneApp& app) { stageExtraAfterTheKeptCopyWent(app, "Bilder/Urlaub\n2023.jpg", "Bilder/Urlaub.jpg"); },
         "Urlaub.jpg: Its kept copy ~/Bilder/Urlaub\u23CE2023.jpg is missing or inaccessible. Choose another copy "
         "to keep."},
    };
}

class StagingAlertNames : public ::testing::TestWithParam<Case> {};

void TheAlertNamesEachItemOnOneLine(const Case& c)
{
    QDir().mkpath(home() + "/.local/share/Trash/files");
    ASSERT_TRUE(writeFile(home() + "/.ssh/alter\nschluessel", "key"));
    ASSERT_TRUE(writeFile(home() + "/Dokumente/Privat\nArchiv/brief.txt", "brief"));
    const QByteArray photo(120'000, 'p');
    ASSERT_TRUE(writeFile(home() + "/Bilder/Urlaub\n2023.jpg", photo));
    ASSERT_TRUE(writeFile(home() + "/Bilder/Urlaub.jpg", photo));
    // The scan finds the folder unreadable, as for an account without read
    // permission on it (the tests run as root).
    RefusedOpens unreadable({home() + "/Dokumente/Privat\nArchiv"});

    QuorvaneApp app;
    app.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    AppState& state = app.state();
    state.startScan(home(), {.acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return state.session().scan().has_value() && !state.session().isScanning(); }, 60000));

    c.refuse(app);
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (alert = shownChild<QMessageBox>(*app.mainWindow(), "stagingRefusedAlert")) != nullptr;
    }));
    EXPECT_EQ(alert->text(), "Could not stage item");
    QString message = c.message;
    EXPECT_EQ(alert->informativeText(), message.replace("~/", home() + "/"));
    EXPECT_TRUE(state.cleanup().items().empty());
}

} // namespace alertnames

using alertnames::StagingAlertNames;

TEST_P(StagingAlertNames, TheAlertNamesEachItemOnOneLine)
{
    alertnames::TheAlertNamesEachItemOnOneLine(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Home, StagingAlertNames, ::testing::ValuesIn(alertnames::cases()),
                         [](const auto& info) { return qvtest::caseName(info.param.name); });
