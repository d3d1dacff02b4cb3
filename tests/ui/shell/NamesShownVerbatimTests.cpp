// Names that look like markup are shown exactly as they are, wherever the
// window shows a name, a path or a message that holds one: the alerts, the
// Explore header, the inspector, the confirmations and the cleanup results.

#include "ShellFixture.hpp"

#include "core/cleanup/CleanupSession.hpp"
#include "core/cleanup/CleanupSessionStore.hpp"
#include "core/comparison/SnapshotStore.hpp"
#include "core/history/ScanStore.hpp"
#include "core/state/CleanupModel.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/comparison/SavedComparisonsTab.hpp"
#include "ui/evidence/InspectorPanel.hpp"
#include "ui/explore/ExploreHeader.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/history/ScanHistoryView.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"

#include "support/ShownVerbatim.hpp"
#include "support/WidgetFinders.hpp"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace qv;
using qvtest::waitUntil;

namespace {

// Each name is one that a widget reading markup would alter: tags that would vanish or turn into
// formatting or an image, an entity that would come out as a plain less-than sign, a tag that is
// never closed, and a lone ampersand, which Qt takes as a mnemonic marker in button and menu
// texts.
const char* const kNames[] = {"<b>x</b>", "a & b", "<img src=x>", "&lt;", "<i>gone"};

// Runs open(), then checks the first message box that shows up for name and
// closes it with Escape.
qvtest::ShownName checkNextBox(const QString& name, const std::function<void()>& open)
{
    qvtest::ShownName seen;
    bool found = false;
    // Looks for a visible message box and, while there is none, queues itself again. Finding one
    // ends the polling, so a single box is checked for each call.
    std::function<void()> look = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                found = true;
                // The texts are read before Escape is sent, since the box may not outlive its
                // closing.
                seen = qvtest::showsVerbatim(box, name);
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
        }
        QTimer::singleShot(10, look);
    };
    // Queued before open() runs, because a box shown with exec() keeps open() from returning until
    // it is closed. The timer then fires inside the box's own event loop. For a box that does not
    // block, the wait below runs the same timer.
    QTimer::singleShot(0, look);
    open();
    EXPECT_TRUE(waitUntil([&] { return found; }));
    QCoreApplication::processEvents();
    return seen;
}

// Two conditions are needed: a widget that left the name out altogether would have no faults
// either, so the name must also have been seen at least once.
void expectVerbatim(const qvtest::ShownName& seen, const char* where)
{
    EXPECT_GE(seen.shown, 1) << where << " does not show the name";
    EXPECT_TRUE(seen.faults.isEmpty()) << where << ":\n" << seen.faults.join('\n').toStdString();
}

// Builds a folder holding a subfolder and a.bin, with folder and subfolder both named childName.
// The totals add up by hand: 4096 bytes and one file in the subfolder, plus 4096 for a.bin, give
// 8192 bytes and two files at the top. The subfolder is listed first because the window test takes
// children.front() as the named folder.
ScanResult scanOf(const QString& rootPath, const QString& childName)
{
    ScanResult result = qvtest::resultFor(rootPath);
    // The names are the test's, whatever the paths' last parts read.
    auto child = DiskNode::create({.id = QUuid::createUuid(), .path = rootPath + "/child", .name = childName,
                                   .isDirectory = true, .logicalSize = 4096, .allocatedSize = 4096, .fileCount = 1,
                                   .children = {qvtest::node(rootPath + "/child/f", 4096)}});
    result.root = DiskNode::create({.id = QUuid::createUuid(), .path = rootPath, .name = childName,
                                    .isDirectory = true, .logicalSize = 8192, .allocatedSize = 8192, .fileCount = 2,
                                    .children = {child, qvtest::node(rootPath + "/a.bin", 4096)}});
    return result;
}

} // namespace

// Every name gets a new model and window, so text left over from the name before cannot be counted
// for this one. The alerts are closed one after the other before the screens are looked at.
TEST(NamesShownVerbatim, AlertsHeaderAndInspectorOfTheWindow)
{
    for (const char* raw : kNames) {
        const QString name = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        qvtest::ShellModel model;
        QuitGuard guard;
        MainWindow window(*model.state, guard);
        window.show();
        AppState& state = *model.state;

        // Scan failed, and its message replaced while it is open.
        state.session().setScanError(QStringLiteral("Could not read “/home/u/") + name + QStringLiteral("”."));
        ASSERT_NE(window.root()->scanFailedAlert(), nullptr);
        expectVerbatim(qvtest::showsVerbatim(window.root()->scanFailedAlert(), name), "scan failed");
        state.session().setScanError(QStringLiteral("Stopped at /home/u/") + name);
        // The alert is fetched again after each change instead of being kept in a variable, so the
        // checks hold whether the open box is updated or another takes its place.
        ASSERT_NE(window.root()->scanFailedAlert(), nullptr);
        EXPECT_EQ(window.root()->scanFailedAlert()->text(), "Scan failed");
        EXPECT_EQ(window.root()->scanFailedAlert()->informativeText(), "Stopped at /home/u/" + name);
        expectVerbatim(qvtest::showsVerbatim(window.root()->scanFailedAlert(), name), "scan failed, replaced");
        window.root()->scanFailedAlert()->reject();
        QApplication::processEvents();

        // A refused staging.
        state.cleanup().setLastError(QStringLiteral(".ssh/") + name + QStringLiteral(": This location is protected."));
        QApplication::processEvents();
        auto* refused = window.findChild<QMessageBox*>("stagingRefusedAlert");
        ASSERT_NE(refused, nullptr);
        expectVerbatim(qvtest::showsVerbatim(refused, name), "staging refused");
        refused->buttons().first()->click();
        QApplication::processEvents();

        // The Explore header of a focused folder so named, and the inspector
        // of the same folder selected.
        state.apply(scanOf(QStringLiteral("/scan"), name), false);
        state.setTab(AppTab::scan);
        state.shell().setInspectorVisible(true);
        QApplication::processEvents();
        const DiskNodePtr child = state.session().scan()->root->children.front();
        // The header shows the focused folder and the inspector the selected one, so the same
        // folder is made both.
        state.navigate(child, true);
        state.select(child);
        QApplication::processEvents();
        auto* tab = qobject_cast<ExploreTab*>(window.root()->tabScreen());
        ASSERT_NE(tab, nullptr);
        expectVerbatim(qvtest::showsVerbatim(tab->header(), name), "explore header");
        auto* inspector = window.findChild<InspectorPanel*>();
        ASSERT_NE(inspector, nullptr);
        // The inspector may fill in only after some turns of the event loop. Waiting for the first
        // sighting of the name keeps the check below from failing on a panel that is still empty.
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return qvtest::showsVerbatim(inspector, name).shown >= 1;
        }));
        expectVerbatim(qvtest::showsVerbatim(inspector, name), "inspector");

        // Every screen over that scan: wherever the name shows, it shows as it is.
        for (const AppTab screen : AppTabs::all) {
            // Only the faults are checked here, not the number of sightings, because a screen need
            // not show this folder's name at all.
            state.setTab(screen);
            QApplication::processEvents();
            const qvtest::ShownName seen = qvtest::showsVerbatim(&window, name);
            EXPECT_TRUE(seen.faults.isEmpty())
                << AppTabs::rawValue(screen).toStdString() << ":\n" << seen.faults.join('\n').toStdString();
        }
    }
}

TEST(NamesShownVerbatim, ConfirmationsAndTheCleanupResults)
{
    for (const char* raw : kNames) {
        const QString name = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        // Declared before the model, so the home is in place when the AppState is built and is
        // still there when it is destroyed.
        qvtest::ScopedHome home;
        ASSERT_TRUE(home.isValid());
        auto model = std::make_unique<AppState>();
        ASSERT_TRUE(waitUntil([&] { return model->scanStore().isReady(); }));
        // A name with a slash adds a level to the path: "<b>x</b>" gives "/data/<b>x</b>", whose
        // last part is "b>". The name is therefore handed to scanOf separately and not taken from
        // the path.
        const QString root = QStringLiteral("/data/") + name;

        // Deleting a saved scan names its folder.
        bool saved = false;
        model->scanStore().persist(scanOf(root, name), [&](auto) { saved = true; });
        // persist() reports through its callback. The wait comes first because the deletion below
        // dereferences mostRecent(root), which must hold the scan by then.
        ASSERT_TRUE(waitUntil([&] { return saved; }));
        ScanHistoryView history(*model);
        expectVerbatim(qvtest::showsVerbatim(&history, name), "saved scans");
        expectVerbatim(checkNextBox(name, [&] { history.requestDeletion(*model->scanStore().mostRecent(root)); }),
                       "saved scan delete confirmation");

        // Deleting a comparison point names its folder.
        model->snapshots().capture(scanOf(root, name));
        // Exactly one is expected, as each name starts with its own home and captures once.
        ASSERT_TRUE(waitUntil([&] { return model->snapshots().snapshots().size() == 1; }));
        SavedComparisonsTab comparisons(*model);
        comparisons.show();
        ASSERT_TRUE(waitUntil([&] { return qvtest::buttonWithText(comparisons, "Delete") != nullptr; }));
        expectVerbatim(qvtest::showsVerbatim(&comparisons, name), "saved comparisons");
        expectVerbatim(checkNextBox(name, [&] { qvtest::buttonWithText(comparisons, "Delete")->click(); }),
                       "comparison point delete confirmation");

        // The results of a cleanup run: item name, path and failure message.
        CleanupSession record;
        record.id = QUuid::createUuid();
        record.started = QDateTime::currentDateTimeUtc();
        record.state = CleanupSession::State::completed;
        // The name is in this path twice, as folder and as item: "a & b" gives "/data/a & b/a &
        // b".
        const CleanupSession::ReviewedItem item{QUuid::createUuid(), name, root + "/" + name, 4096,
                                                QStringLiteral("file"), std::nullopt};
        record.items.push_back(item);
        // The result is tied to its item by id alone, so both must carry the same one.
        record.results.push_back({item.id, CleanupSession::Outcome::failed,
                                  QStringLiteral("Changed since staging: ") + name, std::nullopt});
        // Saved before the view is made, since the view is given only the record's id and has to
        // look the rest up.
        ASSERT_TRUE(model->cleanup().sessions().save(record));
        CleanupSessionResultsView results(model->cleanupModel(), record.id, false);
        results.show();
        QApplication::processEvents();
        const qvtest::ShownName seen = qvtest::showsVerbatim(&results, name);
        expectVerbatim(seen, "cleanup results");
        // Stricter than the single sighting expectVerbatim asks for, which the item's name alone
        // would satisfy even if the path or the failure message were missing.
        EXPECT_GE(seen.shown, 3) << "name, path and message";
    }
}
