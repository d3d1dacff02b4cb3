// The saved-scan storage manager and the export sheet over a real model and
// store: sizes, deleting the shown scan, a leased index freed only once
// released, the notices, and the export sheet's round trip.

#include "core/history/ScanExportController.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/state/AppState.hpp"
#include "ui/history/ScanExportSheet.hpp"
#include "ui/history/ScanHistoryView.hpp"

#include "support/TestSupport.hpp"
#include "support/ModelTestAccess.hpp"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/time.h>

using namespace qv;
using namespace qvtest;

namespace {

// Builds the smallest finished scan a store or view will take: a single directory node, counted as
// one file, with no children. The node's name is the last path component, so "/data/plain" gives
// "plain", the word the deletion notices are expected to carry. Every call makes new ids, even for
// the same root.
ScanResult resultOf(const QString& root, const QDateTime& finished, const std::optional<QString>& index)
{
    ScanResult result;
    result.id = QUuid::createUuid();
    result.root = DiskNode::create({.id = QUuid::createUuid(), .path = root, .name = root.section('/', -1),
                                    .isDirectory = true, .logicalSize = 10, .allocatedSize = 10, .fileCount = 1});
    result.startedAt = finished.addSecs(-5);
    result.finishedAt = finished;
    result.indexPath = index;
    return result;
}

// persist() answers through a callback, so the helper waits for it: the lookups that follow need
// the record in place, and the callback writes to a local of this function.
void save(ScanStore& store, const ScanResult& result)
{
    bool done = false;
    store.persist(result, [&](auto) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

// Sets both the access and the modification time back to September 2001. The cleanup spares
// recently used indexes, and a file the test has just written would count as one.
void makeOld(const QString& path)
{
    const struct timeval old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ::utimes(QFile::encodeName(path).constData(), old);
}

// Reads the size label through object names: the card is "scan." plus the record's id, the label
// is "size" inside it. A missing card gives a text rather than a null pointer, so the comparison
// fails with something readable.
QString sizeText(ScanHistoryView& view, qint64 id)
{
    QWidget* card = view.findChild<QWidget*>(QStringLiteral("scan.%1").arg(id));
    QLabel* size = card ? card->findChild<QLabel*>("size") : nullptr;
    return size ? size->text() : QStringLiteral("<no card>");
}

} // namespace

TEST(ScanHistoryView, DeletingFreesTheIndexOnceNoLeaseHoldsItAndClosesTheShownResults)
{
    AppState model;
    ScanStore& store = model.scanStore();
    // The store becomes ready asynchronously, and its index directory and records are used from
    // here on.
    ASSERT_TRUE(waitUntil([&] { return store.isReady(); }));
    const QString indexA = QDir(store.indexesDirectory()).filePath("0F5E4C1A-0000-4000-8000-00000000000A.sqlite");
    const QString indexB = QDir(store.indexesDirectory()).filePath("0F5E4C1A-0000-4000-8000-00000000000B.sqlite");
    // The files hold filler bytes, not a database: only their sizes and whether they exist matter
    // here.
    ASSERT_TRUE(writeFile(indexA, QByteArray(8192, 'a')));
    ASSERT_TRUE(writeFile(indexA + "-wal", QByteArray(4096, 'w')));
    ASSERT_TRUE(writeFile(indexB, QByteArray(8192, 'b')));
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    save(store, resultOf("/data/a", base, indexA));
    save(store, resultOf("/data/b", base.addSecs(10), indexB));
    save(store, resultOf("/data/plain", base.addSecs(20), std::nullopt));
    // Copies of the three records, so their ids and roots stay usable after the store has deleted
    // the rows.
    const PersistedScan a = *store.mostRecent("/data/a");
    const PersistedScan b = *store.mostRecent("/data/b");
    const PersistedScan plain = *store.mostRecent("/data/plain");

    // The shown result matches the saved record b in root, finish time and index, but resultOf()
    // gave it a new id. isOpen(b) therefore cannot depend on the result's id.
    qvtest::writable(model).session().setScan(resultOf("/data/b", base.addSecs(10), indexB));
    ScanHistoryView view(model);
    // Read before the event loop has run, so the card still shows its placeholder; the sizes
    // arrive later.
    EXPECT_EQ(sizeText(view, a.id), "Measuring…");
    ASSERT_TRUE(waitUntil([&] { return view.sizesMeasured(); }));
    // 8192 bytes of index and 4096 of journal make 12288.
    EXPECT_EQ(view.sizes().value(a.id), 8192 + 4096) << "the journal counts with its index";
    EXPECT_EQ(sizeText(view, plain.id), "Zero KB index");
    EXPECT_TRUE(view.isOpen(b));
    EXPECT_FALSE(view.isOpen(a));
    EXPECT_FALSE(view.isOpen(plain));

    // A is leased (an export reading it): deleting its record cannot free it.
    auto lease = ScanIndexRetentionToken::make(indexA);
    int asked = 0;
    // Replaces the confirmation dialog. The expression counts the question and accepts it at once,
    // since the incremented counter is above zero.
    view.setConfirm([&](QWidget*, const PersistedScan&) { return ++asked > 0; });
    view.requestDeletion(a);
    EXPECT_TRUE(view.busy());
    ASSERT_TRUE(waitUntil([&] { return !view.busy(); }));
    EXPECT_EQ(asked, 1);
    // The record and the file have separate fates: the lease keeps the index on disk but does not
    // stop the row from going.
    EXPECT_FALSE(store.mostRecent("/data/a"));
    EXPECT_TRUE(QFile::exists(indexA));
    EXPECT_EQ(view.notice().value_or(""),
              "Deleted the saved scan of a. Removed Zero KB of unused index storage. Original files are unchanged. An "
              "index may still be shared or in use; retry cleanup once it is released.");
    EXPECT_TRUE(model.session().scan().has_value()) << "another scan's results stay open";
    EXPECT_TRUE(QFile::exists(indexB)) << "the shown scan's index is protected";

    // The order matters: the lease must be gone and both files must look old before the click, or
    // the cleanup would have a reason to keep them.
    lease.reset();
    makeOld(indexA);
    makeOld(indexA + "-wal");
    view.findChild<QPushButton*>("removeUnused")->click();
    ASSERT_TRUE(waitUntil([&] { return !view.busy(); }));
    EXPECT_FALSE(QFile::exists(indexA)) << "released, the index goes";
    EXPECT_FALSE(QFile::exists(indexA + "-wal"));
    // The index and its journal are two files but count as one index.
    EXPECT_TRUE(view.notice().value_or("").startsWith("Removed 1 unused indexes (")) << view.notice()->toStdString();

    // Deleting the shown scan closes its results first; a cancelled
    // confirmation deletes nothing.
    view.setConfirm([](QWidget*, const PersistedScan&) { return false; });
    // Kept to show that a declined confirmation leaves even the notice as it was. No wait is
    // needed afterwards, because nothing was started.
    const QString before = view.notice().value_or("");
    view.requestDeletion(b);
    EXPECT_FALSE(view.busy());
    EXPECT_TRUE(store.mostRecent("/data/b"));
    EXPECT_EQ(view.notice().value_or(""), before);
    view.setConfirm([](QWidget*, const PersistedScan&) { return true; });
    view.requestDeletion(b);
    ASSERT_TRUE(waitUntil([&] { return !view.busy(); }));
    EXPECT_FALSE(model.session().scan().has_value());
    EXPECT_FALSE(QFile::exists(indexB)) << "its own index is released although it is new";

    // The accepting confirmation set for b is still in place. This scan never had an index, hence
    // Zero KB, and it is the last record, hence the empty history.
    view.requestDeletion(plain);
    ASSERT_TRUE(waitUntil([&] { return !view.busy(); }));
    EXPECT_TRUE(store.history().empty());
    EXPECT_TRUE(view.notice().value_or("").startsWith("Deleted the saved scan of plain. Removed Zero KB"));
}

TEST(ScanHistoryView, ActionsWaitWhileAScanRunsAndAnEmptyHistorySaysSo)
{
    AppState model;
    ASSERT_TRUE(waitUntil([&] { return model.scanStore().isReady(); }));
    ScanHistoryView view(model);
    EXPECT_TRUE(view.findChild<QLabel*>("emptyHistory"));
    auto* remove = view.findChild<QPushButton*>("removeUnused");
    EXPECT_TRUE(remove->isEnabled());
    // The button is checked straight after the setter with no event loop in between, so the view
    // has to follow the scanning state synchronously.
    qvtest::writable(model).session().setIsScanning(true);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(view.findChild<QPushButton*>("done")->isEnabled());
    qvtest::writable(model).session().setIsScanning(false);
    remove->click();
    ASSERT_TRUE(waitUntil([&] { return !view.busy(); }));
    // With no indexes in the store, the cleanup still finishes with a notice, every count being
    // zero.
    EXPECT_EQ(view.notice().value_or(""),
              "Removed 0 unused indexes (Zero KB). 0 protected or recently used; 0 could not be removed.");
}

TEST(ScanExportSheet, ExportsWithoutAskingToReplaceAndHoldsTheQuitGuard)
{
    AppState model;
    QTemporaryDir dir;
    const ScanResult scan = resultOf("/data/tree", QDateTime::currentDateTimeUtc(), std::nullopt);
    ScanExportSheet sheet(model, scan);
    EXPECT_TRUE(sheet.findChild<QLabel*>("noIndexWarning")) << "no index: only the loaded items";

    // Starts empty, so the later comparison proves both that the chooser was called and that it
    // got the format set on the sheet.
    std::optional<ScanExport::Format> asked;
    sheet.setChooser([&](QWidget*, ScanExport::Format format) -> std::optional<QString> {
        asked = format;
        return dir.filePath(ScanExport::defaultFileName(format));
    });
    sheet.setFormat(ScanExport::Format::json);
    sheet.save();
    EXPECT_EQ(asked, ScanExport::Format::json);
    // These two checks must come before the wait: they look at the moment when save() has returned
    // and the export is still registered as running.
    EXPECT_FALSE(model.session().activeFileOperations().isEmpty());
    EXPECT_FALSE(model.canSafelyRestart());
    ASSERT_TRUE(waitUntil([&] { return !sheet.controller().working(); }));
    EXPECT_TRUE(model.session().activeFileOperations().isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath("Quorvane-scan.json")));
    // Without an index the export has only the loaded tree to write, which is the one root node.
    EXPECT_EQ(sheet.findChild<QLabel*>("message")->text(), "Saved 1 record.");

    // An empty optional stands for a dismissed panel. The message of the earlier export stays,
    // since no new one began.
    sheet.setChooser([](QWidget*, ScanExport::Format) { return std::optional<QString>(); });
    sheet.save();
    EXPECT_FALSE(sheet.controller().working()) << "a dismissed panel starts nothing";
    EXPECT_EQ(sheet.findChild<QLabel*>("message")->text(), "Saved 1 record.");
}
