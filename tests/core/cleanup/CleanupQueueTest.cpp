/*
 * Drives CleanupQueue against real files: a test stages items, runs the list into the home Trash,
 * then compares the queue's items and error texts, the receipts in the journal folder and the
 * session record with what it expects. The fixture injects a ticking clock, a made-up capacity
 * reading and a hook that fires between an item's pending receipt and its move, which is where
 * tests edit files, press stop or throw. Queues are synchronous unless a test asks otherwise, so
 * the hook then runs inside trashAll itself. A restart is played by destroying one queue and
 * building another over the same journal path, because start-up is when interrupted sessions are
 * settled and old receipts pruned.
 */
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/platform/FreedesktopTrash.hpp"
#include "core/platform/FileSafety.hpp"

#include "CleanupTestSupport.hpp"
#include "support/TestSupport.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <semaphore>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;
using Outcome = CleanupSession::Outcome;

namespace {

// Stands for the process ending between the pending receipt and the move.
struct SimulatedCrash {};

// Compared as a whole string after the "name: " prefix, so a change of wording in the policy has
// to be repeated here.
const QString kProtected = "This location is protected. Choose individual personal files instead.";

// GoogleTest builds a fresh fixture for each test, so folders, counters and the hook start anew.
// The injected callbacks hold this fixture's address, so a queue must not outlive the test body
// that made it.
class CleanupQueueTest : public ::testing::Test {
protected:
    // Returns a plain value, so a test can replace single callbacks before it builds its own
    // queue, as the tests with failing receipts or failing readings do.
    CleanupQueue::Dependencies deps(bool synchronous = true)
    {
        CleanupQueue::Dependencies d;
        d.synchronous = synchronous;
        // The parity of the shared call counter picks the reading: call 0 reports 1000 free bytes,
        // call 1 reports 1200. A run therefore has to sample once before and once after for its
        // change to come out as 200.
        d.capacitySampler = [this](const QStringList&) {
            // Before and after readings of one volume: 200 bytes freed.
            const qint64 free = 1000 + 200 * (samplerCalls++ % 2);
            VolumeSample s{QString("UUID-TEST"), "Test", "/", 5000, free, free, QDateTime::currentDateTimeUtc()};
            return std::vector<VolumeSample>{s};
        };
        d.volumeUUIDs = [](const QStringList& paths) {
            QMap<QString, QString> ids;
            for (const QString& p : paths) {
                ids.insert(p, "UUID-TEST");
            }
            return ids;
        };
        // Each reading moves the clock on by one second from base, so the timestamps of a session
        // also show how often the clock was read: a start at base and a finish at base + 1 mean
        // two readings.
        d.sessionClock = [this] { return base.addSecs(clockTicks++); };
        // The wrapper looks up afterPending at each call instead of copying it, so a test may set,
        // change or clear the hook after the queue exists. An empty std::function would throw when
        // called, hence the check.
        d.executor.afterPendingReceipt = [this](const CleanupItem& i) {
            if (afterPending) {
                afterPending(i);
            }
        };
        return d;
    }
    // Calling this a second time in one test opens the same journal again, which is how the
    // restart tests get their second start.
    std::unique_ptr<CleanupQueue> makeQueue(bool synchronous = true)
    {
        return std::make_unique<CleanupQueue>(journal, deps(synchronous));
    }
    // Takes a path relative to the work folder and returns the absolute one. It uses EXPECT
    // because ASSERT macros return without a value and so cannot stand in a function that returns
    // a string.
    QString file(const QString& relative, const QByteArray& bytes = "data")
    {
        const QString p = work.path() + "/" + relative;
        EXPECT_TRUE(qvtest::writeFile(p, bytes));
        return p;
    }
    QString folder(const QString& relative)
    {
        const QString p = work.path() + "/" + relative;
        EXPECT_TRUE(QDir().mkpath(p));
        return p;
    }
    // The size is whatever the caller states, not the length of the file, so an item counts as 100
    // bytes by default although the file holds four. The file has to exist before this call, as an
    // item made for a missing path is refused at staging. The kind is file even for a folder,
    // unless a kept copy makes it a duplicate.
    static CleanupItem item(const QString& path, qint64 size = 100, const std::optional<QString>& kept = std::nullopt)
    {
        return CleanupItem::make(path, QFileInfo(path).fileName(), size,
                                 kept ? CleanupItem::Kind::duplicate : CleanupItem::Kind::file, "Staged in a test",
                                 std::nullopt, kept);
    }
    // Reads the record from disk and not through the queue, so it shows what a later start would
    // find. A file that cannot be opened gives no session.
    static std::optional<CleanupSession> readSession(const QString& folder, const QUuid& id)
    {
        QFile f(folder + "/" + uuidText(id) + ".json");
        if (!f.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return CleanupSession::fromJson(f.readAll());
    }
    // Runs the list: bytes moved, or the refusal or error text.
    static std::pair<qint64, QString> run(CleanupQueue& queue, const std::vector<CleanupItem>& items)
    {
        // Stays empty until the signal arrives. The first number of the result is the bytes moved,
        // -1 for a refusal or any error, and -2 when the run was accepted but never reported its
        // end.
        std::optional<std::pair<qint64, QString>> ended;
        // Connected before trashAll, because a synchronous queue emits runFinished before that
        // call returns and a later connection would miss it.
        const QMetaObject::Connection connection =
            QObject::connect(&queue, &CleanupQueue::runFinished, [&](qint64 moved, const QString& error) {
                // The byte count is dropped when there is an error text, so a run that moved part
                // of its list also yields -1. A test that needs the partial sum has to read the
                // signal itself.
                ended = {error.isEmpty() ? moved : -1, error};
            });
        const std::optional<QString> refused = queue.trashAll(items);
        if (!refused) {
            EXPECT_TRUE(qvtest::waitUntil([&] { return ended.has_value(); }));
        }
        // The slot writes to a local variable by reference, so it must be gone before this
        // function returns; the next run of the same queue would otherwise write to a dead stack
        // frame.
        QObject::disconnect(connection);
        if (refused) {
            return {-1, *refused};
        }
        return ended.value_or(std::pair<qint64, QString>{-2, "no runFinished"});
    }

    // Lies under the home folder because the policy refuses a path in /tmp, as the "policy
    // refusal" case shows. It must stay declared before the two paths below, whose initialisers
    // call work.path().
    QTemporaryDir work{QDir::homePath() + "/queue-XXXXXX"};
    QString journal = work.path() + "/data/CleanupHistory";
    // The queue is given the journal path alone and keeps its session records in this folder
    // beside it, so the name here has to match the one the queue derives.
    QString sessionsFolder = work.path() + "/data/CleanupSessions";
    QDateTime base = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    int samplerCalls = 0;
    int clockTicks = 0;
    std::function<void(const CleanupItem&)> afterPending;
};

} // namespace

// The cases share one queue and run in order: whatever an earlier case stages is still staged for
// the later ones, so reordering them can change the results.
TEST_F(CleanupQueueTest, StagingRules)
{
    auto queue = makeQueue();
    const CleanupItem foo = item(folder("Foo"));
    ASSERT_TRUE(queue->stage(foo));
    EXPECT_FALSE(queue->lastError().has_value());

    struct Case {
        const char* name;
        CleanupItem candidate;
        bool accepted;
        std::optional<QString> lastError; // after the call
        QString alreadyStaged = {};       // what the person hears instead, when anything
    };
    const QString missing = work.path() + "/missing.txt";
    CleanupItem noIdentity = item(missing);
    // Built from a real file and only then pointed at /tmp, so it carries a valid identity and the
    // refusal comes from its location, not from a missing file.
    CleanupItem outside = item(file("outside.txt"));
    outside.path = "/tmp/outside.txt";
    const Case cases[] = {
        {"the same folder again", item(work.path() + "/Foo"), false, std::nullopt,
         "Foo: Already in the Review Queue."},
        {"inside a staged folder", item(file("Foo/inner.txt")), false, std::nullopt,
         "inner.txt: Already in the Review Queue with the staged folder \u201cFoo\u201d, which holds it."},
        // Linux names "Foo" and "foo" two folders: neither holds the other.
        {"a folder that differs only in case is another item", item(file("foo/bar.txt")), true, std::nullopt},
        {"missing item", noIdentity, false,
         "missing.txt: The item cannot be verified. It may be missing or inaccessible."},
        {"policy refusal", outside, false, "outside.txt: " + kProtected},
        {"a sibling whose name only starts alike", item(file("Foobar/x.txt")), true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the text left by the case before, so that an expected empty error proves this
        // call set none.
        queue->setLastError(std::nullopt);
        QSignalSpy heard(queue.get(), &CleanupQueue::alreadyStaged);
        EXPECT_EQ(queue->stage(c.candidate), c.accepted);
        EXPECT_EQ(queue->lastError(), c.lastError);
        // An item that is already covered is not an error: stage returns false and leaves
        // lastError empty, and the explanation goes out through the alreadyStaged signal instead.
        EXPECT_EQ(heard.isEmpty() ? QString() : heard.first().first().toString(), c.alreadyStaged);
    }
    // Only the staged folder itself answers true. The path "foo" differs in case and merely holds
    // the staged bar.txt, which does not make it contained.
    EXPECT_TRUE(queue->contains(work.path() + "/Foo"));
    EXPECT_FALSE(queue->contains(work.path() + "/foo"));

    // A folder holding a staged item is refused, with its name in front.
    ASSERT_TRUE(queue->stage(item(file("Deep/a/b.txt"))));
    EXPECT_FALSE(queue->stage(item(work.path() + "/Deep")));
    EXPECT_EQ(queue->lastError(),
              "Deep: This folder contains items already staged. Remove those selections first, then explicitly "
              "review the whole folder and all its contents.");
}

// A duplicate names the copy that is to be kept, and that copy is guarded from both sides: it
// cannot be staged later, alone or through its folder, and a duplicate cannot be staged when its
// kept copy already lies in a staged folder.
TEST_F(CleanupQueueTest, KeptCopiesOfDuplicatesStayProtected)
{
    auto queue = makeQueue();
    const QString keep = file("d/keep.jpg", "same");
    ASSERT_TRUE(queue->stage(item(file("d2/copy.jpg", "same"), 4, keep)));
    EXPECT_FALSE(queue->stage(item(work.path() + "/d")));
    EXPECT_EQ(queue->lastError(), "d: " + kProtected);
    EXPECT_FALSE(queue->stage(item(keep)));

    // The reverse order: the folder is staged first, and then a duplicate arrives whose kept copy
    // lies inside it. Accepting it would send both copies to the Trash.
    ASSERT_TRUE(queue->stage(item(folder("box"))));
    EXPECT_FALSE(queue->stage(item(file("other/copy.jpg", "x"), 1, file("box/keep.jpg", "x"))));
    EXPECT_EQ(queue->lastError(), "copy.jpg: " + kProtected);
}

TEST_F(CleanupQueueTest, SummaryNodesAndTotals)
{
    auto queue = makeQueue();
    // A synthetic node stands for a group of entries and has no file of its own, so staging it
    // leaves the list empty and sets a message without a name in front.
    const auto node = DiskNode::create({.id = QUuid::createUuid(), .path = work.path() + "/Other", .name = "Other",
                                        .isDirectory = true, .logicalSize = 10, .allocatedSize = 10, .fileCount = 1,
                                        .isSynthetic = true});
    queue->stage(*node, "Staged from Treemap");
    EXPECT_TRUE(queue->items().empty());
    EXPECT_EQ(queue->lastError(), "This is a summary, not a file. Open its folder to review individual items.");

    const QString real = folder("RealFolder");
    // The logical and allocated sizes differ on purpose: the total of 100 further down can only
    // come from the allocated size.
    const auto realNode = DiskNode::create({.id = QUuid::createUuid(), .path = real, .name = "RealFolder",
                                            .isDirectory = true, .logicalSize = 10, .allocatedSize = 100,
                                            .fileCount = 1});
    queue->stage(*realNode, "Staged from Treemap");
    ASSERT_EQ(queue->items().size(), 1u);
    EXPECT_EQ(queue->items()[0].kind, CleanupItem::Kind::folder);
    EXPECT_TRUE(queue->items()[0].identity.has_value());
    // A negative size must add nothing to the total instead of lowering it: 100, -1 and 0 give
    // 100, where a plain sum would give 99.
    ASSERT_TRUE(queue->stage(item(file("m1"), -1)));
    ASSERT_TRUE(queue->stage(item(file("m2"), 0)));
    EXPECT_EQ(queue->totalBytes(), 100);
}

// A folder that cannot be listed is refused with its reason where it is
// staged, and again before anything moves when it became so after staging;
// one the scan could not read is refused from its node alone.
TEST_F(CleanupQueueTest, AnUnreadableFolderIsRefusedAtStagingAndNeverMoved)
{
    const QString unreadable = "This folder cannot be read, so what it holds cannot be reviewed. To include it, give "
                               "your account read permission on it, then scan again.";
    auto queue = makeQueue();
    const QString locked = folder("Gesperrt");
    file("Gesperrt/inside.txt", "x");
    {
        // Opens of the folder are refused only while this object lives. The inner scope ends that,
        // so the same folder can be staged normally further down.
        qvtest::RefusedOpens refused({locked});
        EXPECT_FALSE(queue->stage(item(locked)));
        EXPECT_EQ(queue->lastError(), "Gesperrt: " + unreadable);
        EXPECT_TRUE(queue->items().empty());
    }
    // This folder is perfectly readable on disk; only the flag on the node says otherwise, so the
    // refusal shows that the flag is enough.
    const auto scanned = DiskNode::create({.id = QUuid::createUuid(), .path = folder("Privat"), .name = "Privat",
                                           .isDirectory = true, .isUnreadable = true});
    queue->stage(*scanned, "Staged from Ranked Items");
    EXPECT_EQ(queue->lastError(), "Privat: " + unreadable);
    EXPECT_TRUE(queue->items().empty());

    // Readable when staged, unreadable when the run comes to it.
    const CleanupItem staged = item(locked);
    ASSERT_TRUE(queue->stage(staged));
    // Set up after staging succeeded, so the check that fails is the one made during the run. The
    // staged item is kept in a variable because failures are looked up by its id.
    qvtest::RefusedOpens refused({locked});
    const auto [moved, error] = run(*queue, queue->items());
    EXPECT_EQ(error, "Could not move to Trash: Gesperrt");
    EXPECT_EQ(queue->failures().value(staged.id), unreadable);
    EXPECT_TRUE(exists(locked + "/inside.txt"));
    // Nothing may have reached the Trash, not even in part. QDir also reports a folder that does
    // not exist as empty, so this holds when no Trash was ever created.
    EXPECT_TRUE(QDir(QDir::homePath() + "/.local/share/Trash/files").isEmpty());
}

// Several scanned nodes staged as one request (the Age Map's "Stage top N"):
// each refusal is named, not only the last, and the rest are staged.
TEST_F(CleanupQueueTest, StagingSeveralNodesNamesEveryRefusal)
{
    auto queue = makeQueue(false);
    const auto node = [](const QString& path, bool synthetic = false) {
        return DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                 .allocatedSize = 4096, .fileCount = 1, .isSynthetic = synthetic});
    };
    const QString kept = file("kept.mkv");
    // Two nodes have no file, one is real and one is a summary. The expected result is one staged
    // item and two refusals, so in a group request the summary is passed over without a line of
    // its own.
    const std::vector<DiskNodePtr> nodes{node(work.path() + "/gone-a.mkv"), node(kept),
                                         node(work.path() + "/〈3 smaller files〉", true),
                                         node(work.path() + "/gone-b.mkv")};
    // Starts at -1 so that an answer of 0 would end the wait as well and then fail the check,
    // instead of running into the time limit.
    int staged = -1;
    queue->stageNodes(nodes, "Large and untouched for over a year", [&](int n) { staged = n; });
    ASSERT_TRUE(qvtest::waitUntil([&] { return staged >= 0; }));
    EXPECT_EQ(staged, 1);
    ASSERT_EQ(queue->items().size(), 1u);
    EXPECT_EQ(queue->items()[0].path, kept);
    EXPECT_EQ(queue->items()[0].reason, "Large and untouched for over a year");
    // The refusals arrive as one text with a line for each, in the order of the nodes.
    const QStringList refusals = queue->lastError().value_or("").split('\n');
    ASSERT_EQ(refusals.size(), 2) << queue->lastError().value_or("").toStdString();
    EXPECT_TRUE(refusals[0].startsWith("gone-a.mkv: "));
    EXPECT_TRUE(refusals[1].startsWith("gone-b.mkv: "));
}

TEST_F(CleanupQueueTest, ARunMovesRecordsAndReportsFailures)
{
    auto queue = makeQueue();
    QSignalSpy finished(queue.get(), &CleanupQueue::runFinished);
    const QString staged = folder("Staged Folder");
    file("Staged Folder/inside/a.txt", "a");
    // The four sizes differ so that a sum tells which items moved: a and d give 300 + 80 = 380, a
    // total no other selection of these items reaches.
    const CleanupItem a = item(staged, 300);
    const CleanupItem b = item(file("b.txt"), 50);
    const CleanupItem c = item(file("c.txt"), 70);
    const CleanupItem d = item(file("d.txt"), 80);
    for (const CleanupItem& i : {a, b, c, d}) {
        ASSERT_TRUE(queue->stage(i));
    }
    // The write must come after staging, since the check compares the file with the identity taken
    // when the item was made. Being caught before the pending receipt, b leaves no receipt file at
    // all, while c, changed in the hook, leaves one marked failed.
    qvtest::writeFile(b.path, "changed after review"); // refused before its pending receipt
    afterPending = [&](const CleanupItem& i) {
        if (i.id == c.id) {
            qvtest::writeFile(c.path, "changed during the run"); // refused after it
        }
    };

    const auto [moved, error] = run(*queue, queue->items());
    // The helper reports -1 because the run ended with an error text; the 380 bytes that did move
    // are read from the signal further down.
    EXPECT_EQ(moved, -1);
    EXPECT_EQ(error, "Could not move to Trash: b.txt, c.txt");
    EXPECT_FALSE(queue->isRunning());
    // Moved items leave the list and failed ones stay in their old order, each with its reason
    // stored under its id.
    ASSERT_EQ(queue->items().size(), 2u);
    EXPECT_EQ(queue->items()[0].id, b.id);
    EXPECT_EQ(queue->items()[1].id, c.id);
    const QString changed = "The item changed since it was staged. Remove it and review it again.";
    EXPECT_EQ(queue->failures().value(b.id), changed);
    EXPECT_EQ(queue->failures().value(c.id), changed);
    EXPECT_EQ(queue->lastError(), "2 items were not moved. Review the reason beside each item.");
    EXPECT_FALSE(exists(staged));
    EXPECT_FALSE(exists(d.path));
    EXPECT_TRUE(exists(b.path));
    EXPECT_TRUE(exists(c.path));
    ASSERT_EQ(queue->receipts().size(), 2u);
    // Receipts are listed newest first, so d, which moved last, stands before a.
    EXPECT_EQ(queue->receipts()[0].id, d.id);
    EXPECT_EQ(queue->receipts()[1].id, a.id);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toLongLong(), 380);

    // Every attempt that got past its first check has its receipt.
    const std::pair<CleanupItem, QString> expected[] = {{a, "moved"}, {b, ""}, {c, "failed"}, {d, "moved"}};
    // An empty status in the table means that no receipt file may exist. The others must also
    // carry the id of this run's session, which ties the journal to the session record.
    for (const auto& [i, status] : expected) {
        SCOPED_TRACE(i.name.toStdString());
        QFile f(journal + "/" + CleanupReceipt::fileName(i.id));
        if (status.isEmpty()) {
            EXPECT_FALSE(f.exists());
            continue;
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const auto r = CleanupReceipt::fromJson(f.readAll());
        EXPECT_EQ(r->status, status);
        EXPECT_EQ(r->sessionID, queue->lastSessionID());
    }

    ASSERT_TRUE(queue->lastSessionID().has_value());
    const auto session = readSession(sessionsFolder, *queue->lastSessionID());
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->state, CleanupSession::State::completed);
    ASSERT_EQ(session->items.size(), 4u);
    EXPECT_EQ(session->items[0].volumeUUID, "UUID-TEST");
    // The first item is a folder on disk, yet its kind reads "file" because the item helper states
    // that kind; the record repeats the item and does not look at the disk again.
    EXPECT_EQ(session->items[0].kind, "file");
    EXPECT_EQ(session->count(Outcome::moved), 2);
    EXPECT_EQ(session->count(Outcome::failed), 2);
    EXPECT_EQ(session->movedMeasuredAllocation(), 380);
    ASSERT_EQ(session->baselines.size(), 1u);
    ASSERT_EQ(session->resultSamples.size(), 1u);
    EXPECT_EQ(session->baselines[0].free, 1000);
    EXPECT_EQ(session->resultSamples[0].free, 1200);
    // 1200 - 1000 = 200 comes from the two volume readings and is independent of the 380 bytes
    // counted from the items, so the two numbers need not agree.
    EXPECT_EQ(session->observations()[0].signedFreeChange(), 200);
    EXPECT_EQ(session->started, base);
    // One second after the start means that the session clock was read once at the beginning and
    // once at the end; a further reading in between would shift this value.
    EXPECT_EQ(session->finished, base.addSecs(1));
    EXPECT_EQ(queue->sessions().sessions().front().id, session->id);

    // A failed item stays staged and can be retried under the same id.
    qvtest::writeFile(c.path, "data");
    // Removing an item must also drop its stored failure, or the reason would stay behind for an
    // id that is no longer listed.
    queue->remove(b);
    EXPECT_FALSE(queue->failures().contains(b.id));
}

TEST_F(CleanupQueueTest, RunGuardsChangeNothing)
{
    auto queue = makeQueue();
    const CleanupItem a = item(file("a"));
    ASSERT_TRUE(queue->stage(a));
    // Same id and path, only the reason differs. The refusal shows that a run compares the whole
    // item with the staged one and does not rely on its id.
    CleanupItem edited = a;
    edited.reason = "Edited";
    queue->setLastError(QString("kept"));
    EXPECT_EQ(run(*queue, {edited}).second,
              "The item changed since it was staged. Remove it and review it again.");
    // An empty request is refused too, because it does not match the one item that is staged.
    EXPECT_EQ(run(*queue, {}).second,
              "The item changed since it was staged. Remove it and review it again.");
    EXPECT_FALSE(queue->isRunning());
    // A refused run gives its reason as the return value of trashAll and leaves lastError as it
    // was, here the marker text set above.
    EXPECT_EQ(queue->lastError(), "kept");
    EXPECT_TRUE(exists(a.path));
    EXPECT_FALSE(queue->lastSessionID().has_value());

    // Here both the list and the request are empty, so they match and the run is accepted. It
    // moves 0 bytes but still leaves a session record with no items.
    auto empty = std::make_unique<CleanupQueue>(work.path() + "/other/CleanupHistory", deps());
    EXPECT_EQ(run(*empty, {}), (std::pair<qint64, QString>{0, QString()}));
    ASSERT_TRUE(empty->lastSessionID().has_value());
    EXPECT_TRUE(empty->sessions().session(*empty->lastSessionID())->items.empty());
}

TEST_F(CleanupQueueTest, WhileRunningStagingAndRemovalWait)
{
    auto queue = makeQueue();
    const CleanupItem a = item(file("a"));
    ASSERT_TRUE(queue->stage(a));
    const CleanupItem late = item(file("late"));
    // Starts as true so that the later check for false also proves that the hook ran and made the
    // call.
    bool staged = true;
    // The queue is synchronous, so these calls re-enter it from inside its own run. Each must be
    // turned away without touching the list the run is working through, which is why one item is
    // still there afterwards.
    afterPending = [&](const CleanupItem&) {
        staged = queue->stage(late);
        queue->remove(a);
        queue->clear();
        EXPECT_EQ(queue->items().size(), 1u);
        EXPECT_EQ(run(*queue, queue->items()).second, "Wait for the current cleanup to finish.");
    };
    EXPECT_EQ(run(*queue, queue->items()).first, 100);
    EXPECT_FALSE(staged);
    EXPECT_EQ(queue->items().size(), 0u);
    // A run without failures leaves the refusal made during it.
    EXPECT_EQ(queue->lastError(), "late: Wait for the current cleanup to finish.");
}

TEST_F(CleanupQueueTest, StopAfterTheCurrentItem)
{
    auto queue = makeQueue();
    std::vector<CleanupItem> items;
    for (int i = 0; i < 5; ++i) {
        items.push_back(item(file(QString("s%1").arg(i))));
        ASSERT_TRUE(queue->stage(items.back()));
    }
    // The request comes while the second item already has its pending receipt, so that item is
    // still finished: two moves of 100 bytes give 200, and the other three are recorded as not
    // attempted.
    afterPending = [&](const CleanupItem& i) {
        if (i.id == items[1].id) {
            queue->stopAfterCurrentItem(); // pressed during the second item
        }
    };
    // Stopping is not a failure, so the error text is empty and the helper returns the byte count
    // and not -1.
    EXPECT_EQ(run(*queue, queue->items()), (std::pair<qint64, QString>{200, QString()}));
    const auto session = queue->sessions().session(*queue->lastSessionID());
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->count(Outcome::moved), 2);
    EXPECT_EQ(session->count(Outcome::notAttempted), 3);
    EXPECT_EQ(session->outcome(session->items[4])->message, "Stopped before this item.");
    EXPECT_EQ(session->stopReason, "You stopped the cleanup. Remaining items were not attempted.");
    EXPECT_EQ(session->state, CleanupSession::State::completed);
    EXPECT_EQ(queue->items().size(), 3u);
    EXPECT_TRUE(queue->cancelled());
}

TEST_F(CleanupQueueTest, AMoveWithoutItsFinalRecordCountsAsMoved)
{
    CleanupQueue::Dependencies d = deps();
    int calls = 0;
    d.executor.writeReceipt = [&](const QString& path, const QByteArray& bytes, QString* error) {
        // The first write for the item is its pending receipt and the second its final one.
        // Failing only the second leaves a file that has already moved without a finished record.
        if (++calls == 2) {
            *error = "Disk full";
            return false;
        }
        return FileSafety::writeFileAtomically(path, bytes, false, error);
    };
    CleanupQueue queue(journal, d);
    const CleanupItem a = item(file("a"), 40);
    ASSERT_TRUE(queue.stage(a));
    // The item still counts its 40 bytes and leaves the list, since its file is no longer at the
    // old path; only the session outcome tells that the record is incomplete.
    EXPECT_EQ(run(queue, queue.items()).first, 40);
    EXPECT_TRUE(queue.items().empty());
    const auto session = queue.sessions().session(*queue.lastSessionID());
    EXPECT_EQ(session->count(Outcome::movedRecordIncomplete), 1);
}

TEST_F(CleanupQueueTest, ACrashDuringARunIsSettledAtTheNextStart)
{
    // The items are made outside the inner scope so that their ids and paths can still be used
    // once the first queue is gone.
    const CleanupItem a = item(file("a"));
    const CleanupItem b = item(file("b"));
    const CleanupItem c = item(file("c"));
    const CleanupItem d = item(file("d"));
    {
        auto queue = makeQueue();
        for (const CleanupItem& i : {a, b, c, d}) {
            ASSERT_TRUE(queue->stage(i));
        }
        afterPending = [&](const CleanupItem& i) {
            if (i.id == b.id) {
                throw SimulatedCrash{}; // the process ends here
            }
        };
        // Calls trashAll directly, and in synchronous mode the exception passes through the queue
        // to this line. Nothing after the throw is executed, so the files on disk stay as they
        // were at that moment.
        EXPECT_THROW(queue->trashAll(queue->items()), SimulatedCrash);
        afterPending = nullptr;
    }
    // On disk: a running record, a moved receipt for a and a pending one for b.
    const QStringList records = QDir(sessionsFolder).entryList({"*.json"});
    ASSERT_EQ(records.size(), 1);
    // The record's file is named after the session id, so the id can be recovered without asking
    // the queue that crashed.
    const QUuid sessionID = uuidFromText(QFileInfo(records[0]).completeBaseName());
    EXPECT_EQ(readSession(sessionsFolder, sessionID)->state, CleanupSession::State::running);

    // Building the queue is enough to settle the open session: the very next line already finds an
    // outcome for each item.
    auto next = makeQueue();
    const auto settled = next->sessions().session(sessionID);
    ASSERT_TRUE(settled.has_value());
    EXPECT_EQ(settled->outcome(settled->items[0])->outcome, Outcome::moved);
    // b never reached its move: still in place, so it is settled, not left open.
    EXPECT_EQ(settled->outcome(settled->items[1])->outcome, Outcome::failed);
    EXPECT_EQ(settled->outcome(settled->items[1])->message, CleanupQueue::kNeverMovedText);
    EXPECT_EQ(settled->outcome(settled->items[2])->message, "The session was interrupted before this item.");
    EXPECT_EQ(settled->stopReason, "Quorvane quit or stopped before this session finished.");
    EXPECT_TRUE(exists(b.path));
    // Settling also rewrites b's receipt from pending to failed, so that journal and session agree
    // and the next start finds nothing open.
    QFile f(journal + "/" + CleanupReceipt::fileName(b.id));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(CleanupReceipt::fromJson(f.readAll())->status, "failed");
}

TEST_F(CleanupQueueTest, ASettledInterruptedMoveLeavesNoTrashRecordWithoutItsFile)
{
    // The process ends inside the second item's rename: its Trash record is
    // written, the item itself never left. The name is not UTF-8.
    const CleanupItem a = item(file("a"));
    // The bytes E9 FF do not form valid UTF-8. FileNameCodec carries them through a QString and
    // back, so this path has to go through encode before any system call.
    const QString named = work.path() + "/" + FileNameCodec::decode("informe-\xe9\xff.txt");
    const auto present = [](const QString& path) {
        struct stat st {};
        return ::lstat(FileNameCodec::encode(path).constData(), &st) == 0;
    };
    {
        const int fd = ::open(FileNameCodec::encode(named).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "data", 4), 4);
        ::close(fd);
    }
    const CleanupItem b = item(named);
    // Names as bytes: Qt's listing leaves out a name that is not UTF-8.
    const auto listed = [](const QString& folder) {
        QStringList names;
        if (DIR* listing = ::opendir(FileNameCodec::encode(folder).constData())) {
            while (const dirent* entry = ::readdir(listing)) {
                if (entry->d_name[0] != '.') {
                    names << FileNameCodec::decode(entry->d_name);
                }
            }
            ::closedir(listing);
        }
        names.sort();
        return names;
    };
    const CleanupItem c = item(file("c"));
    const QString trash = QDir::homePath() + "/.local/share/Trash";
    // The test inspects this folder by its literal path, so it stops here if the Trash in use is
    // another one.
    ASSERT_EQ(FreedesktopTrash::defaultOptions().homeTrash, trash);
    {
        CleanupQueue::Dependencies d = deps();
        FreedesktopTrash::Options options = FreedesktopTrash::defaultOptions();
        // Keeps the real rename, which the wrapper calls for every other item; a therefore moves
        // normally before b is interrupted.
        const auto rename = options.renameAt;
        options.renameAt = [&](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
            if (FileNameCodec::decode(from) == QFileInfo(b.path).fileName()) {
                throw SimulatedCrash{};
            }
            return rename(fromDir, from, toDir, to, flags);
        };
        d.executor.trash = FreedesktopTrash(options);
        CleanupQueue queue(journal, d);
        for (const CleanupItem& i : {a, b, c}) {
            ASSERT_TRUE(queue.stage(i));
        }
        EXPECT_THROW(queue.trashAll(queue.items()), SimulatedCrash);
    }
    // There is no record for c because the run ended before reaching it.
    ASSERT_EQ(listed(trash + "/info"),
              (QStringList{"a.trashinfo", FileNameCodec::decode("informe-\xe9\xff.txt.trashinfo")}))
        << "a's record and b's, written before the end";

    // Start-up finds b still in place, settles it as never moved and takes away the Trash record
    // written for it, which would otherwise describe a file the Trash does not hold.
    auto next = makeQueue();
    const auto settled = next->sessions().sessions();
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].outcome(settled[0].items[0])->outcome, Outcome::moved);
    EXPECT_EQ(settled[0].outcome(settled[0].items[1])->message, CleanupQueue::kNeverMovedText);
    EXPECT_TRUE(present(b.path));
    const QStringList records = listed(trash + "/info");
    EXPECT_EQ(records, QStringList{"a.trashinfo"});
    for (const QString& record : records) {
        // The suffix ".trashinfo" has 10 characters, so "a.trashinfo" becomes "a", the name its
        // file must have in the files folder.
        EXPECT_TRUE(present(trash + "/files/" + record.chopped(10))) << record.toStdString();
    }
    EXPECT_EQ(listed(trash + "/files"), QStringList{"a"});
}

TEST_F(CleanupQueueTest, AnItemGoneDuringACrashStaysUnresolved)
{
    const CleanupItem a = item(file("a"));
    {
        auto queue = makeQueue();
        ASSERT_TRUE(queue->stage(a));
        // The source is renamed away before the throw, so the next start finds a pending receipt
        // and no file at the old path. That fits both a finished move and outside interference, so
        // neither moved nor failed may be recorded.
        afterPending = [&](const CleanupItem&) {
            // Whether it moved cannot be told: it is no longer where it was.
            ::rename(enc(a.path).constData(), enc(a.path + ".elsewhere").constData());
            throw SimulatedCrash{};
        };
        EXPECT_THROW(queue->trashAll(queue->items()), SimulatedCrash);
        afterPending = nullptr;
    }
    auto next = makeQueue();
    ASSERT_EQ(next->sessions().sessions().size(), 1u);
    const CleanupSession s = next->sessions().sessions()[0];
    EXPECT_EQ(s.outcome(s.items[0])->outcome, Outcome::unresolved);
    EXPECT_EQ(s.outcome(s.items[0])->message,
              "Quorvane stopped during this item. Check File Manager and the Trash before trying again.");
}

TEST_F(CleanupQueueTest, StartUpKeepsTheNewestAndPrunesOldSettledReceipts)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<CleanupReceipt> written;
    for (int i = 0; i < 203; ++i) {
        CleanupReceipt r;
        r.id = QUuid::createUuid();
        r.source = "/home/x/" + QString::number(i);
        // The dates rise by one second with i, so the newest 200 of the 203 are i = 3 to 202. Of
        // the three left over, 0 and 2 are settled and go, while 1 is pending and stays.
        r.date = now.addDays(-100).addSecs(i); // all older than 90 days; i = 0 oldest
        r.status = i == 1 ? "pending" : "moved";
        ASSERT_TRUE(FileSafety::writeFileAtomically(journal + "/" + CleanupReceipt::fileName(r.id), r.toJson()));
        written.push_back(r);
    }
    // Two files that are not receipts: one has a name that is no UUID, the other a proper name
    // with unreadable content. Neither may take one of the 200 places, and the first must survive
    // the pruning.
    ASSERT_TRUE(qvtest::writeFile(journal + "/notes.json", "{}"));
    ASSERT_TRUE(qvtest::writeFile(journal + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json",
                                  "not a receipt"));
    auto queue = makeQueue();
    // Pruning may still be at work when the constructor returns, so the checks on the files have
    // to wait for it.
    queue->waitForJournalPruning();
    ASSERT_EQ(queue->receipts().size(), 200u);
    EXPECT_EQ(queue->receipts().front().id, written.back().id);
    EXPECT_FALSE(exists(journal + "/" + CleanupReceipt::fileName(written[0].id))) << "old and settled";
    EXPECT_TRUE(exists(journal + "/" + CleanupReceipt::fileName(written[1].id))) << "pending is never pruned";
    EXPECT_FALSE(exists(journal + "/" + CleanupReceipt::fileName(written[2].id)));
    EXPECT_TRUE(exists(journal + "/" + CleanupReceipt::fileName(written[3].id))) << "among the newest 200";
    EXPECT_TRUE(exists(journal + "/notes.json"));
}

TEST_F(CleanupQueueTest, RunsOffTheGuiThread)
{
    auto queue = makeQueue(false);
    // Written by the hook on the thread that moves the files and read here only after runFinished
    // has arrived.
    QThread* moverThread = nullptr;
    afterPending = [&](const CleanupItem&) { moverThread = QThread::currentThread(); };
    std::vector<QThread*> signalThreads;
    QObject::connect(queue.get(), &CleanupQueue::itemsChanged, queue.get(),
                     [&] { signalThreads.push_back(QThread::currentThread()); });
    ASSERT_TRUE(queue->stage(item(file("a"))));
    ASSERT_TRUE(queue->stage(item(file("b"))));
    QSignalSpy finished(queue.get(), &CleanupQueue::runFinished);
    // An empty optional means that the run was accepted. The call returns while the run is still
    // under way, so the result is awaited through the signal.
    EXPECT_FALSE(queue->trashAll(queue->items()));
    EXPECT_TRUE(queue->isRunning());
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished.front().front().toLongLong(), 200);
    EXPECT_FALSE(queue->isRunning());
    EXPECT_TRUE(queue->items().empty());
    ASSERT_NE(moverThread, nullptr);
    EXPECT_NE(moverThread, QCoreApplication::instance()->thread());
    for (QThread* t : signalThreads) {
        EXPECT_EQ(t, QCoreApplication::instance()->thread());
    }
}

// Staging measures off the GUI thread; what it hands back lands in the order
// asked, and never into a list cleared while it was measured.
TEST_F(CleanupQueueTest, MeasuredStagingLandsInOrderAndNotAfterAClear)
{
    auto queue = makeQueue(false);
    const QString first = file("first.bin");
    const QString second = file("second.bin");
    std::vector<int> answers;
    // Starts at zero, so the first measurement blocks until the test releases it. This keeps the
    // first request unfinished while the second is made, the case in which the order could be
    // lost.
    std::binary_semaphore release(0);
    queue->stageAll(
        [&] {
            release.acquire(); // held until the test lets it go
            return std::vector<CleanupItem>{item(first)};
        },
        [&](int n) { answers.push_back(n); });
    queue->stageAll([&] { return std::vector<CleanupItem>{item(second)}; }, [&](int n) { answers.push_back(n); });
    release.release();
    ASSERT_TRUE(qvtest::waitUntil([&] { return answers.size() == 2; }));
    // Each request hears its own count and not a running total, so two requests with one item each
    // answer 1 and 1.
    EXPECT_EQ(answers, (std::vector<int>{1, 1}));
    ASSERT_EQ(queue->items().size(), 2u);
    EXPECT_EQ(queue->items()[0].path, first) << "the first asked is the first listed";
    EXPECT_EQ(queue->items()[1].path, second);

    // Cleared while measuring: the list stays empty, and the caller still hears back.
    answers.clear();
    queue->stageAll(
        [&] {
            release.acquire();
            return std::vector<CleanupItem>{item(first)};
        },
        [&](int n) { answers.push_back(n); });
    // Cleared while the measurement is still held, so its item must be thrown away on arrival. The
    // callback still comes, with 0, so a caller waiting for an answer is not left hanging.
    queue->clear();
    EXPECT_TRUE(queue->items().empty());
    release.release();
    ASSERT_TRUE(qvtest::waitUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers, (std::vector<int>{0}));
    EXPECT_TRUE(queue->items().empty());

    // Asked after the clear: staged as usual.
    queue->stageAll([&] { return std::vector<CleanupItem>{item(second)}; }, [&](int n) { answers.push_back(n); });
    // Two answers by now: the 0 from the dropped request and the 1 from this one. A clear affects
    // only requests made before it.
    ASSERT_TRUE(qvtest::waitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.back(), 1);
    ASSERT_EQ(queue->items().size(), 1u);
    EXPECT_EQ(queue->items()[0].path, second);
}

TEST_F(CleanupQueueTest, FailingReadingsNeverStopARun)
{
    // Replaces both volume lookups with ones that throw. The readings are extra information for
    // the session record, so their failure may leave gaps there but must not keep the file from
    // moving.
    CleanupQueue::Dependencies d = deps(false);
    d.capacitySampler = [](const QStringList&) -> std::vector<VolumeSample> {
        throw std::runtime_error("statvfs failed");
    };
    d.volumeUUIDs = [](const QStringList&) -> QMap<QString, QString> { throw std::runtime_error("no mounts"); };
    CleanupQueue queue(journal, d);
    ASSERT_TRUE(queue.stage(item(file("a"))));
    QSignalSpy finished(&queue, &CleanupQueue::runFinished);
    queue.trashAll(queue.items());
    ASSERT_TRUE(qvtest::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(queue.isRunning());
    const auto session = queue.sessions().session(*queue.lastSessionID());
    // The failed readings show up as missing values, not as zeros: no samples before or after and
    // no volume id on the item.
    EXPECT_TRUE(session->baselines.empty());
    EXPECT_TRUE(session->resultSamples.empty());
    EXPECT_FALSE(session->items[0].volumeUUID.has_value());
    EXPECT_EQ(session->count(Outcome::moved), 1);
}
