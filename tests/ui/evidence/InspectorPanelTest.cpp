// The evidence inspector over the small explored tree: the empty state, a
// grouped item (no probes' verdict, actions off), and a file whose probes
// say it is reviewable and shares some of its extents; and the storage
// explanation sheet's three states.

#include "core/foundation/Formatters.hpp"
#include "ui/charts/ExploreFixture.hpp"

#include "ui/charts/ChartActions.hpp"
#include "ui/evidence/InspectorPanel.hpp"
#include "ui/evidence/StorageExplanationView.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/QVButton.hpp"
#include <QAbstractButton>
#include <QDir>

using namespace qv;

namespace {

// Drives a live panel from made-up probes: open() builds the actions and the panel on the
// fixture's model, then a test selects a node, waits until the inspector's assessedID() equals
// that node's id, and reads the shown texts and button states. The wait matters because the
// verdict arrives after the selection, and texts read earlier may still belong to the checking
// state. Both pointers are null until open() runs. The storage sheet test builds its view directly
// and needs neither.
struct InspectorPanelTest : qvtest::ExploreFixture {
    std::unique_ptr<ChartActions> actions;
    std::unique_ptr<InspectorPanel> panel;
    // Counts runs of the fileEvidence probe, which is how a test sees that an empty selection
    // probes nothing.
    int fileProbes = 0;

    // By default the protection probe answers "reviewable" for any node, so staging does not
    // depend on where the path lies. With realVerdict true that probe stays as Probes constructs
    // it, which a test of the policy's own reasons for real folders needs.
    void open(bool realVerdict = false)
    {
        actions = std::make_unique<ChartActions>(*model, services());
        EvidenceInspector::Probes probes;
        probes.fileEvidence = [this](const DiskNode&) {
            ++fileProbes;
            FileEvidence e;
            // The two sizes differ so that a mix-up of private and shared bytes would show: 4096
            // must appear as "4 KB" private and 8192 as "8 KB" shared.
            e.privateBytes = 4096;
            e.sharedBytes = 8192;
            return std::optional<FileEvidence>(e);
        };
        probes.cloudStatus = [](const DiskNode&) {
            return std::optional<CloudFileStatus>(CloudFileStatus{CloudFileStatus::State::notCloud, std::nullopt});
        };
        if (!realVerdict) {
            probes.protection = [](const DiskNode&) { return StorageEvidence::Protection::reviewable; };
        }
        panel = std::make_unique<InspectorPanel>(*model, *actions, probes);
        panel->resize(340, 900);
        // Child widgets report isVisible() only once the panel itself is shown, and the title and
        // path tests filter on that.
        panel->show();
        QApplication::processEvents();
    }

    bool shows(const QString& text) const { return panel->shownTexts().contains(text); }

    void TearDown() override
    {
        // The panel was built on the actions, and both on the model, so they go in reverse order
        // before the base TearDown. Left to the destructors, they would still be alive while the
        // fixture tears down.
        panel.reset();
        actions.reset();
        ExploreFixture::TearDown();
    }
};

} // namespace

TEST_F(InspectorPanelTest, FollowsTheSelectionWithTheProbedVerdict)
{
    open();
    model->select(nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(panel->showsEmptyState());
    // A snapshot rather than zero, so that a probe run before this point does not count.
    const int probesBefore = fileProbes;
    QApplication::processEvents();
    EXPECT_EQ(fileProbes, probesBefore);  // nothing selected, nothing probed

    model->select(movie);
    QApplication::processEvents();
    EXPECT_FALSE(panel->showsEmptyState());
    // Until the pass completes the verdict reads "checking" and staging is off.
    EXPECT_TRUE(shows("Checking current location…") || panel->inspector().assessedID() == movie->id);
    ASSERT_TRUE(qvtest::waitUntil([&] { return panel->inspector().assessedID() == movie->id; }));
    // The wait watches the inspector, not the labels, so pending events run once more before the
    // texts are read.
    QApplication::processEvents();
    EXPECT_TRUE(shows("Can be added to review"));
    EXPECT_TRUE(shows("Private allocation (reported): 4 KB")) << panel->shownTexts().join(" | ").toStdString();
    EXPECT_TRUE(shows("Filesystem reports 8 KB shared with reflinked copies. Shared blocks are not additional "
                      "copies on disk."));
    EXPECT_TRUE(shows("File"));
    EXPECT_TRUE(shows("Item: 1"));
    ASSERT_NE(panel->stageButton(), nullptr);
    EXPECT_TRUE(panel->stageButton()->isEnabled());
    // Qt ignores click() on a disabled button, so this relies on the enabled check above. The
    // fixture records each request as path, "|" and reason.
    panel->stageButton()->click();
    ASSERT_EQ(staged.size(), 1);
    EXPECT_EQ(staged.first(), movie->path + "|Selected in evidence inspector for review");

    // A folder shows its ranked contents; a row selects the child.
    model->select(photos);
    ASSERT_TRUE(qvtest::waitUntil([&] { return panel->inspector().assessedID() == photos->id; }));
    QApplication::processEvents();
    EXPECT_TRUE(shows("Folder"));
    EXPECT_TRUE(shows("Loaded folders: 0"));
    EXPECT_TRUE(shows("Showing 2"));
}

TEST_F(InspectorPanelTest, AGroupedItemIsASummaryWithItsActionsOff)
{
    open();
    // The probe still answers "reviewable" here, so the actions are off because the node is a
    // group, not because its location is protected.
    const DiskNodePtr roll = qvtest::fileNode("/scan/12 more items", 9000, true);
    model->select(roll);
    ASSERT_TRUE(qvtest::waitUntil([&] { return panel->inspector().assessedID() == roll->id; }));
    QApplication::processEvents();
    EXPECT_TRUE(shows("Group"));
    EXPECT_TRUE(shows("Summary only"));
    for (QWidget* button : panel->smallActionButtons()) {
        EXPECT_FALSE(button->isEnabled());
    }
    EXPECT_FALSE(panel->stageButton()->isEnabled());
    EXPECT_EQ(panel->stageButton()->toolTip(),
              "This represents grouped measurements, not a file that can be moved to Trash.");
}

TEST_F(InspectorPanelTest, TheStorageSheetReadsTheVolumeThenExplains)
{
    {
        AppState empty;
        // Without a scan the sheet settles on noScan at once, so no wait is needed.
        StorageExplanationView none(empty, [](const QString&) { return std::optional<VolumeSample>(); });
        EXPECT_EQ(none.shown(), StorageExplanationView::Shown::noScan);
    }
    // Holds the volume reader back so the "reading" state can be observed. It is atomic because
    // the reader spins on another thread while this one sets it, and it is declared before the
    // sheet so that it outlives it.
    std::atomic<bool> go{false};
    StorageExplanationView sheet(*model, [&go](const QString&) -> std::optional<VolumeSample> {
        while (!go) {
            QThread::msleep(2);
        }
        VolumeSample s;
        s.volumeName = "Data";
        s.total = 1'000'000'000;
        s.free = 400'000'000;
        s.date = QDateTime(QDate(2026, 3, 1), QTime(11, 26, 56), Qt::UTC);
        return s;
    });
    // EXPECT, not ASSERT: returning here would leave go false and the reader looping.
    EXPECT_EQ(sheet.shown(), StorageExplanationView::Shown::reading);
    go = true;
    ASSERT_TRUE(qvtest::waitUntil([&] { return sheet.shown() == StorageExplanationView::Shown::explained; }));
    const QStringList texts = sheet.shownTexts();
    // Names keep their case; only the lead of a header is set in capitals.
    EXPECT_TRUE(texts.contains("VOLUME NOW — Data")) << texts.join(" | ").toStdString();
    const QString root = model->session().scan()->root->path;
    // Were the path all capitals already, the next check could not tell a kept case from a raised
    // one.
    ASSERT_NE(root, root.toUpper());
    EXPECT_TRUE(texts.contains("THIS SCAN — " + root)) << texts.join(" | ").toStdString();
    // Used space is total minus free: 1,000,000,000 - 400,000,000 = 600,000,000 bytes.
    EXPECT_TRUE(texts.contains("600 MB"));
    // Times of day in local time, without a zone; "Scanned" without seconds.
    const QDateTime read(QDate(2026, 3, 1), QTime(11, 26, 56), Qt::UTC);
    // The expected text comes from the same formatter, so the check holds in whatever time zone
    // the test runs.
    EXPECT_TRUE(texts.contains("Read " + DateFormat::timeOfDay(read) + ".")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(DateFormat::abbreviated(model->session().scan()->finishedAt, true)))
        << texts.join(" | ").toStdString();
    for (const QString& text : texts) {
        EXPECT_FALSE(text.contains("UTC")) << text.toStdString();
    }
    // A scan of a folder, not of "/": no "Used minus measured" row.
    EXPECT_FALSE(texts.contains("Used minus measured"));
    EXPECT_TRUE(texts.contains("This scan covers one folder, so the rest of the volume is not described here. Scan "
                               "Full Computer for a whole-volume comparison."));
}

// A long name with no space to wrap at stays inside the pane, cut in the
// middle so its extension still shows.
TEST_F(InspectorPanelTest, ALongTitleIsCutInTheMiddleWithinThePane)
{
    open();
    const QString longName = "distro-22.04-desktop-amd64-with-a-long-build-suffix-for-mirrors.iso";
    const qv::DiskNodePtr iso = qvtest::fileNode("/scan/" + longName, 4096);
    qv::ScanResult result;
    result.id = QUuid::createUuid();
    // Applying a scan that contains the file puts the selected node in the model's current tree.
    result.root = qvtest::folderNode("/scan", {iso});
    result.startedAt = QDateTime::currentDateTimeUtc();
    result.finishedAt = result.startedAt;
    model->apply(result, false);
    model->select(iso);
    QApplication::processEvents();
    ElidingLabel* title = nullptr;
    ASSERT_TRUE(qvtest::waitUntil([&] {
        for (ElidingLabel* label : panel->findChildren<ElidingLabel*>("inspectorTitle")) {
            // Matching both text and visibility skips a title left from an earlier selection;
            // title stays null until one fits.
            if (label->text() == longName && label->isVisible()) {
                title = label;
                return true;
            }
        }
        return false;
    }));
    // text() keeps the full name while shownText() is what is drawn, so the ellipsis (U+2026)
    // proves the cut.
    EXPECT_TRUE(title->shownText().contains(QChar(0x2026))) << title->shownText().toStdString();
    EXPECT_TRUE(title->shownText().endsWith(".iso"));
    // Maps the label's right edge into the panel's coordinates, as its own x counts from its
    // parent.
    EXPECT_LE(title->mapTo(panel.get(), QPoint(title->width(), 0)).x(), panel->width());
}

TEST_F(InspectorPanelTest, ANameAndPathWithNoPlaceToBreakStayWholeInsideThePane)
{
    open();
    panel->resize(300, 900);
    // With "/scan/" in front, the path is 246 characters with no space, far too long for one line
    // of a 300-pixel pane.
    const QString longName(240, QLatin1Char('d'));
    const QString folder = "/scan/" + longName;
    const qv::DiskNodePtr deep = qvtest::folderNode(folder, {qvtest::fileNode(folder + "/a.bin", 4096)});
    qv::ScanResult result;
    result.id = QUuid::createUuid();
    result.root = qvtest::folderNode("/scan", {deep});
    result.startedAt = QDateTime::currentDateTimeUtc();
    result.finishedAt = result.startedAt;
    model->apply(result, false);
    model->select(deep);
    WrapAnywhereText* path = nullptr;
    ASSERT_TRUE(qvtest::waitUntil([&] {
        for (auto* shown : panel->findChildren<WrapAnywhereText*>("inspectorPath")) {
            if (shown->text() == folder && shown->isVisible()) {
                path = shown;
                return true;
            }
        }
        return false;
    }));
    QApplication::processEvents();
    EXPECT_EQ(path->text(), folder) << "the whole path, wrapped";
    EXPECT_GT(path->height(), 3 * path->fontMetrics().height()) << "on lines of its own";
    for (QWidget* shown : panel->findChildren<QWidget*>()) {
        // Only visible buttons, the path and the title are measured; other widgets are passed
        // over.
        if (!shown->isVisible() || (!qobject_cast<QAbstractButton*>(shown) && shown != path &&
                                    shown->objectName() != QStringLiteral("inspectorTitle"))) {
            continue;
        }
        EXPECT_LE(shown->mapTo(panel.get(), QPoint(shown->width(), 0)).x(), panel->width())
            << shown->metaObject()->className() << " " << shown->objectName().toStdString() << " reaches past the pane";
    }
}

// The home folder holds stores that their tools keep, but it is no tool's:
// it gives its own reason. A folder inside it that holds a store names that
// store's tool, as this system calls it, on the card and on the staging
// button.
TEST_F(InspectorPanelTest, TheHomeGivesItsOwnReasonAndAFolderInsideNamesItsStoresTools)
{
    // The stores are written to disk because the real verdict is under test. Home holds both of
    // them, but .local holds only Flatpak's, so its reason must name that tool alone, even with
    // the Trash folder beside it.
    const QString home = QDir::homePath();
    ASSERT_TRUE(qvtest::writeFile(home + "/.ollama/models/blobs/sha256-1", "model"));
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/flatpak/app/org.example.Editor/current", "app"));
    QDir().mkpath(home + "/.local/share/Trash/files");
    open(true);
    // The node has no children, so the tool's name cannot come from the scanned tree.
    const qv::DiskNodePtr local = qvtest::folderNode(home + "/.local", {});
    const qv::DiskNodePtr folder = qvtest::folderNode(home, {qvtest::fileNode(home + "/notes.txt", 4096), local});
    const struct {
        qv::DiskNodePtr node;
        QString title;
        QString detail;
    } cases[] = {
        {folder, "Protected from cleanup",
         "The cleanup policy excludes this location. Inspect individual personal files instead."},
        {local, "Managed by another app",
         "Use the owning app (Flatpak) to manage this storage. It cannot be added to the Review Queue."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node->path.toStdString());
        model->select(c.node);
        ASSERT_TRUE(qvtest::waitUntil([&] { return panel->inspector().assessedID() == c.node->id; }));
        QApplication::processEvents();
        EXPECT_TRUE(shows(c.title)) << panel->shownTexts().join(" | ").toStdString();
        EXPECT_TRUE(shows(c.detail)) << panel->shownTexts().join(" | ").toStdString();
        // Matters for the home case only: it must not also carry the title meant for a tool's
        // store. For .local the second operand is false and the check passes by itself.
        EXPECT_FALSE(shows("Managed by another app") && c.node == folder);
        EXPECT_FALSE(panel->stageButton()->isEnabled());
        // The button's tooltip must repeat the card's reason word for word, so a disabled button
        // explains itself.
        EXPECT_EQ(panel->stageButton()->toolTip(), c.detail);
    }
}
