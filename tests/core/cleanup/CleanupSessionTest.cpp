/*
 * Checks the record of a cleanup run from its in-memory rules to its files on disk. The first
 * tests work on plain values: open items are settled from receipts, sizes and free-space changes
 * are totalled, JSON is round-tripped, and volumes are sampled through injected lookups. The store
 * tests then write session files into a temporary folder, load them through the constructor or
 * load(), and look at order, error text and pruning. Receipts tie to items by id, so the helpers
 * build both from the same QUuid. Loading settles running sessions in memory, while the file keeps
 * what was saved.
 */
#include "core/cleanup/CleanupSession.hpp"
#include "core/cleanup/CleanupSessionStore.hpp"

#include "CleanupTestSupport.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using Outcome = CleanupSession::Outcome;

namespace {

// Gives a fresh random id per call, so two items with the same name still count as different ones.
// The size is passed through unchecked, which lets tests supply 0 or -1 for an unmeasured item.
CleanupSession::ReviewedItem reviewed(const QString& name, qint64 size = 100)
{
    return {QUuid::createUuid(), name, "/home/a/" + name, size, "file", std::nullopt};
}

CleanupSession running(std::vector<CleanupSession::ReviewedItem> items)
{
    CleanupSession s;
    s.id = QUuid::createUuid();
    // A fixed whole second keeps the start time exact through the JSON round trip, where the
    // session read back must compare equal.
    s.started = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    s.items = std::move(items);
    return s;
}

// The receipt takes the item's own id as its id; that equality is what lets reconciled() find it.
// The session argument is separate so that a test can give a foreign session or none.
CleanupReceipt receipt(const QUuid& item, const QString& status, const std::optional<QUuid>& session)
{
    CleanupReceipt r;
    r.id = item;
    r.source = "/home/a/x";
    r.date = QDateTime::currentDateTimeUtc();
    r.status = status;
    r.sessionID = session;
    return r;
}

// Both the UUID and the free figure may be absent, as the pairing and change rules depend on which
// of them are present.
VolumeSample sample(std::optional<QString> uuid, const QString& mount, std::optional<qint64> free)
{
    VolumeSample s;
    s.volumeUUID = std::move(uuid);
    s.volumeName = "Disk";
    s.mountPath = mount;
    s.total = 1000;
    s.free = free;
    s.date = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return s;
}

} // namespace

// The result order is part of the contract: results already recorded stay in front, then the open
// items follow in review order. With only B recorded, the seven come out as B, A, C, D, E, F, G,
// which is why the indexes below do not match the item list.
TEST(CleanupSessionTest, ReconcilesOpenItemsFromTheReceiptsOfTheirIds)
{
    auto a = reviewed("A"), b = reviewed("B"), c = reviewed("C"), d = reviewed("D"), e = reviewed("E"),
         f = reviewed("F"), g = reviewed("G");
    CleanupSession s = running({a, b, c, d, e, f, g});
    s.results.push_back({b.id, Outcome::failed, QString("no"), std::nullopt});
    CleanupReceipt movedA = receipt(a.id, "moved", s.id);
    movedA.destination = "/home/a/.local/share/Trash/files/A";
    CleanupReceipt failedD = receipt(d.id, "failed", s.id);
    const std::vector<CleanupReceipt> receipts = {
        movedA,
        failedD,
        receipt(e.id, "pending", s.id),
        // The item's id alone names its receipt: one written under another
        // session, or under none, settles it all the same.
        receipt(f.id, "moved", QUuid::createUuid()),
        receipt(g.id, "failed", std::nullopt),
        receipt(b.id, "moved", s.id),
    };
    const CleanupSession r = s.reconciled(receipts);
    ASSERT_EQ(r.results.size(), 7u);
    EXPECT_EQ(r.results[0], s.results[0]);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(r.results[1], (CleanupSession::ItemResult{a.id, Outcome::moved, std::nullopt, movedA.destination}));
    // C has no receipt at all, so nothing was begun for it and it counts as not attempted. E below
    // has a "pending" receipt, meaning work started without a known end, and becomes unresolved
    // instead.
    EXPECT_EQ(r.results[2], (CleanupSession::ItemResult{c.id, Outcome::notAttempted,
                                                        QString(CleanupSession::kInterruptedBefore), std::nullopt}));
    EXPECT_EQ(r.results[3], (CleanupSession::ItemResult{d.id, Outcome::failed, std::nullopt, std::nullopt}));
    EXPECT_EQ(r.results[4], (CleanupSession::ItemResult{e.id, Outcome::unresolved,
                                                        QString(CleanupSession::kStoppedDuring), std::nullopt}));
    EXPECT_EQ(r.results[5], (CleanupSession::ItemResult{f.id, Outcome::moved, std::nullopt, std::nullopt}));
    EXPECT_EQ(r.results[6], (CleanupSession::ItemResult{g.id, Outcome::failed, std::nullopt, std::nullopt}));
    EXPECT_EQ(r.stopReason, QString(CleanupSession::kQuitStopReason));
    // Reconciling fills in results and a stop reason but leaves the session running with no finish
    // time.
    EXPECT_EQ(r.state, CleanupSession::State::running);
    EXPECT_FALSE(r.finished.has_value());
    EXPECT_TRUE(s.results.size() == 1) << "the receiver is unchanged";

    // Summing the counts over the five outcomes must give back the seven items, so an item is
    // neither lost nor counted twice.
    int total = 0;
    for (Outcome o : {Outcome::moved, Outcome::movedRecordIncomplete, Outcome::failed, Outcome::notAttempted,
                      Outcome::unresolved}) {
        total += r.count(o);
    }
    EXPECT_EQ(total, 7);
    EXPECT_EQ(r.count(Outcome::notAttempted), 1);

    CleanupSession withReason = s;
    withReason.stopReason = "You stopped the cleanup. Remaining items were not attempted.";
    // A stop reason that is already set wins over the quit text, even when there are no receipts
    // to settle from.
    EXPECT_EQ(withReason.reconciled({}).stopReason, withReason.stopReason);

    CleanupSession completed = s;
    completed.state = CleanupSession::State::completed;
    // A completed session passes through unchanged, although it still has six items without a
    // result and matching receipts are supplied.
    EXPECT_EQ(completed.reconciled(receipts), completed);
}

TEST(CleanupSessionTest, Figures)
{
    auto a = reviewed("A", 100), b = reviewed("B", -1), c = reviewed("C", 0), d = reviewed("D", 50);
    CleanupSession s = running({a, b, c, d});
    s.results = {{a.id, Outcome::moved, {}, {}}, {b.id, Outcome::moved, {}, {}},
                 {d.id, Outcome::movedRecordIncomplete, {}, {}}};
    // Only sizes above zero are measured: A and D give 100 + 50 = 150, while B (-1) and C (0) make
    // up the unmeasured count of 2.
    EXPECT_EQ(s.reviewedMeasuredAllocation(), 150);
    EXPECT_EQ(s.unmeasuredReviewedCount(), 2);
    // An item moved with an incomplete record still counts as moved, so D adds its 50 to A's 100.
    // B was moved too, but its -1 must not lower the sum.
    EXPECT_EQ(s.movedMeasuredAllocation(), 150);

    auto huge = reviewed("H", std::numeric_limits<qint64>::max());
    CleanupSession big = running({huge, huge});
    // The total stops at the largest qint64 instead of overflowing, which would be undefined
    // behaviour for signed integers.
    EXPECT_EQ(big.reviewedMeasuredAllocation(), std::numeric_limits<qint64>::max());

    s.baselines = {sample("U1", "/", 500), sample(std::nullopt, "/mnt/b", 10), sample("U2", "/x", 7)};
    s.resultSamples = {sample(std::nullopt, "/", 900), sample("U1", "/", 800), sample("U9", "/mnt/b", 20)};
    const auto obs = s.observations();
    ASSERT_EQ(obs.size(), 3u);
    // The UUID takes precedence over the mount path: baseline U1 skips the first result, which
    // shares "/" but has no UUID, and pairs with the second. Its change is 800 - 500 = 300.
    EXPECT_EQ(obs[0].result, s.resultSamples[1]);
    EXPECT_EQ(obs[0].signedFreeChange(), 300);
    EXPECT_EQ(obs[1].result, s.resultSamples[2]) << "no UUID: paired by mount path";
    // Both free figures exist (10 and 20), yet no change is given: the baseline has no UUID and
    // the result has U9, so the shared path does not show they are the same volume.
    EXPECT_FALSE(obs[1].signedFreeChange().has_value());
    EXPECT_FALSE(obs[2].result.has_value());
    // Without a UUID the mount path serves as the observation's id.
    EXPECT_EQ(obs[1].id(), "/mnt/b");

    VolumeChangeObservation dropped{sample("U", "/", 500), sample("U", "/", 400)};
    EXPECT_EQ(dropped.signedFreeChange(), -100);
    VolumeChangeObservation noFree{sample("U", "/", 500), sample("U", "/", std::nullopt)};
    EXPECT_FALSE(noFree.signedFreeChange().has_value());
    VolumeChangeObservation extreme{sample("U", "/", std::numeric_limits<qint64>::min()),
                                    sample("U", "/", std::numeric_limits<qint64>::max())};
    // The true difference, maximum minus minimum, does not fit in a qint64, so the change is held
    // at the maximum.
    EXPECT_EQ(extreme.signedFreeChange(), std::numeric_limits<qint64>::max());
}

TEST(CleanupSessionTest, JsonForm)
{
    auto a = reviewed("A");
    a.volumeUUID = "1234";
    CleanupSession s = running({a, reviewed("B")});
    s.finished = s.started.addSecs(5);
    s.state = CleanupSession::State::completed;
    s.results = {{a.id, Outcome::moved, std::nullopt, QString("/t/A")}};
    s.baselines = {sample("U1", "/", 10)};
    s.resultSamples = {sample(std::nullopt, "/", std::nullopt)};
    const QByteArray bytes = s.toJson();
    // Absent optionals are left out of the JSON rather than written as null. The sample without
    // UUID or free figure exercises this.
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_TRUE(bytes.contains(s.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    EXPECT_EQ(CleanupSession::fromJson(bytes), s);

    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    // These keys are required: dropping any one of them makes the whole record unreadable rather
    // than filling in a default.
    for (const char* key : {"version", "id", "started", "state", "items", "results", "baselines", "resultSamples"}) {
        SCOPED_TRACE(key);
        QJsonObject missing = o;
        missing.remove(key);
        EXPECT_FALSE(CleanupSession::fromJson(QJsonDocument(missing).toJson()).has_value());
    }
    QJsonObject badState = o;
    badState.insert("state", "paused");
    EXPECT_FALSE(CleanupSession::fromJson(QJsonDocument(badState).toJson()).has_value());
    QJsonObject nullFinished = o;
    nullFinished.insert("finished", QJsonValue::Null);
    // Reading is more lenient than writing: an explicit null for an optional field means absent,
    // and an unknown key is ignored.
    nullFinished.insert("unknown", 3);
    const auto read = CleanupSession::fromJson(QJsonDocument(nullFinished).toJson());
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->finished.has_value());
    QJsonObject lower = o;
    lower.insert("id", s.id.toString(QUuid::WithoutBraces).toLower());
    // Ids are written in upper case but accepted in lower case too.
    EXPECT_EQ(CleanupSession::fromJson(QJsonDocument(lower).toJson())->id, s.id);
}

TEST(VolumeSampleTest, ReadsOncePerVolume)
{
    QTemporaryDir dir(QDir::homePath() + "/volumes-XXXXXX");
    ASSERT_TRUE(qvtest::writeFile(dir.path() + "/vol1/a", "a"));
    ASSERT_TRUE(qvtest::writeFile(dir.path() + "/vol1/b", "b"));
    ASSERT_TRUE(qvtest::writeFile(dir.path() + "/vol2/c", "c"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/plain"));
    QStringList probed;
    // Records the paths it is asked about and maps them by substring to two made-up volumes;
    // anything else, such as "/plain", has no volume.
    const VolumeSample::VolumeLookup lookup = [&](const QString& path) -> std::optional<VolumeSample::Volume> {
        probed << path;
        if (path.contains("/vol1")) {
            return VolumeSample::Volume{dir.path() + "/vol1", QString("UUID-1"), QString()};
        }
        if (path.contains("/vol2")) {
            return VolumeSample::Volume{dir.path() + "/vol2", std::nullopt, QString("Backup")};
        }
        return std::nullopt;
    };
    int capacityReads = 0;
    const CapacityReader capacity = [&](const QString&) {
        ++capacityReads;
        return VolumeCapacity(1000, 400, 400);
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Four paths yield two samples: the two under vol1 share one, "gone" does not exist and is
    // resolved through vol2, and "/plain/x" has no volume and is dropped.
    const auto samples = VolumeSample::read({dir.path() + "/vol1/a", dir.path() + "/vol1/b",
                                             dir.path() + "/vol2/gone", dir.path() + "/plain/x"},
                                            now, lookup, capacity);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].volumeUUID, "UUID-1");
    // The lookup supplies no name for this volume, so the last part of its mount path is used.
    EXPECT_EQ(samples[0].volumeName, "vol1");
    EXPECT_EQ(samples[0].free, 400);
    EXPECT_EQ(samples[0].date, now);
    EXPECT_FALSE(samples[1].volumeUUID.has_value());
    EXPECT_EQ(samples[1].volumeName, "Backup");
    EXPECT_EQ(samples[1].mountPath, dir.path() + "/vol2");
    // Capacity is read once per volume, not once per path.
    EXPECT_EQ(capacityReads, 2);
    EXPECT_TRUE(probed.contains(dir.path() + "/vol2")) << "a missing item is read through its folder";

    // The real reader finds the volume of the home folder.
    const auto real = VolumeSample::read({QDir::homePath()}, now);
    ASSERT_EQ(real.size(), 1u);
    EXPECT_FALSE(real[0].mountPath.isEmpty());

    // Readings of the home folder's volume before and after a run pair up
    // into an observed change on any file system, with or without a UUID.
    const auto after = VolumeSample::read({QDir::homePath()}, now.addSecs(1));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(real[0].volumeUUID.has_value());
    EXPECT_TRUE((VolumeChangeObservation{real[0], after[0]}.signedFreeChange().has_value()));
}

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with its own empty temporary
// folder, which QTemporaryDir removes afterwards.
class CleanupSessionStoreTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.path() + "/CleanupSessions/" + name; }
    // ASSERT_TRUE in a helper only returns from the helper: a failed write marks the test as
    // failed, but the test body carries on.
    void put(const QString& name, const QByteArray& bytes) const { ASSERT_TRUE(qvtest::writeFile(file(name), bytes)); }
    static QString name(const CleanupSession& s) { return s.id.toString(QUuid::WithoutBraces).toUpper() + ".json"; }
    // Larger arguments mean older sessions, and the store orders by this start time with the
    // newest first.
    CleanupSession completed(int minutesAgo) const
    {
        CleanupSession s = running({reviewed("x")});
        s.state = CleanupSession::State::completed;
        s.started = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        return s;
    }

    QTemporaryDir dir{QDir::homePath() + "/sessions-XXXXXX"};
};

} // namespace

TEST_F(CleanupSessionStoreTest, LoadingSkipsAndCounts)
{
    CleanupSessionStore missing(dir.path() + "/CleanupSessions");
    // A folder that does not exist yet is an empty history, not an error.
    EXPECT_TRUE(missing.sessions().empty());
    EXPECT_FALSE(missing.lastError().has_value());

    const CleanupSession older = completed(10);
    const CleanupSession newer = completed(1);
    CleanupSession newerVersion = completed(0);
    newerVersion.version = 2;
    CleanupSession versionZero = completed(5);
    versionZero.version = 0;
    put(name(older), older.toJson());
    put(name(newer).toLower().replace(".json", ".json"), newer.toJson());
    put(name(newerVersion), newerVersion.toJson());
    put(name(versionZero), versionZero.toJson());
    // This file and the next two add neither a session nor an error: a record needs a UUID as its
    // name and a lower-case ".json" ending. Only the corrupt file after them is counted as
    // unreadable.
    put("notes.txt", "x");
    put("latest.json", newer.toJson());
    put(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".JSON", newer.toJson());
    put(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json", "{corrupt");

    CleanupSessionStore store(dir.path() + "/CleanupSessions");
    // Version 0 is loaded but version 2 is left out, without being counted as unreadable. By age
    // the rest are 1, 5 and 10 minutes old.
    ASSERT_EQ(store.sessions().size(), 3u);
    EXPECT_EQ(store.sessions()[0].id, newer.id);
    EXPECT_EQ(store.sessions()[1].id, versionZero.id);
    EXPECT_EQ(store.sessions()[2].id, older.id);
    EXPECT_EQ(store.lastError(), "1 cleanup session record could not be read. Journal receipts are unaffected.");

    put(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".json", "{\"version\":1}");
    store.load({});
    // Each load counts afresh: the corrupt file and this incomplete one make 2, not 1 + 2 = 3. The
    // wording switches to the plural as well.
    EXPECT_EQ(store.lastError(), "2 cleanup session records could not be read. Journal receipts are unaffected.");
    EXPECT_TRUE(QFile::exists(file(name(newerVersion)))) << "newer records stay untouched";
}

TEST_F(CleanupSessionStoreTest, RunningRecordsAreSettledOnLoadOnly)
{
    auto a = reviewed("a"), b = reviewed("b");
    CleanupSession s = running({a, b});
    put(name(s), s.toJson());
    CleanupSessionStore store(dir.path() + "/CleanupSessions");
    ASSERT_EQ(store.sessions().size(), 1u);
    // The constructor loads with no receipts, so both open items first appear as not attempted.
    EXPECT_EQ(store.sessions()[0].count(Outcome::notAttempted), 2);
    // Reloading with a pending receipt turns a into unresolved. This works only because the first
    // load left the file as it was; a stored "not attempted" would count as a recorded result and
    // stay.
    store.load({receipt(a.id, "pending", s.id)});
    EXPECT_EQ(store.sessions()[0].count(Outcome::unresolved), 1);
    QFile f(file(name(s)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), s.toJson()) << "a load never writes";
}

TEST_F(CleanupSessionStoreTest, SavingReplacesSortsAndReportsFailures)
{
    CleanupSessionStore store(dir.path() + "/CleanupSessions");
    QSignalSpy changed(&store, &CleanupSessionStore::sessionsChanged);
    CleanupSession a = completed(5);
    CleanupSession b = completed(1);
    EXPECT_TRUE(store.save(a));
    EXPECT_TRUE(store.save(b));
    EXPECT_GE(changed.count(), 2);
    a.stopReason = "edited";
    // Saving the same id again replaces the entry, so two sessions remain and b, the newer one,
    // still leads.
    EXPECT_TRUE(store.save(a));
    ASSERT_EQ(store.sessions().size(), 2u);
    EXPECT_EQ(store.sessions()[0].id, b.id);
    EXPECT_EQ(store.sessions()[1].stopReason, "edited");
    QFile::Permissions p = QFile::permissions(file(name(a)));
    // The record must not be readable by group or others.
    EXPECT_EQ(p & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The injected writer stands in for the disk; the text it puts in *error ends up at the end of
    // the store's own message.
    CleanupSessionStore failing(dir.path() + "/Other", [](const QByteArray&, const QString&, QString* error) {
        *error = "Disk full.";
        return false;
    });
    CleanupSession old = completed(100);
    EXPECT_TRUE(failing.save(completed(1)) == false);
    EXPECT_FALSE(failing.save(old));
    // A session that could not be written is still kept in memory. This one leads although it
    // started 100 minutes ago and the other failed one only 1 minute ago.
    EXPECT_EQ(failing.sessions()[0].id, old.id) << "kept at the front until the next successful save";
    EXPECT_EQ(failing.lastError(), "This cleanup session's results could not be saved and will not appear after "
                                   "relaunch. The cleanup journal still records each item. Disk full.");
}

TEST_F(CleanupSessionStoreTest, PruningKeepsFiftyAndUnresolvedOnes)
{
    CleanupSessionStore store(dir.path() + "/CleanupSessions");
    QUuid keep;
    for (int i = 0; i < 60; ++i) {
        CleanupSession s = completed(1000 - i); // later i = newer
        if (i == 5) {                           // 55th newest
            s.results = {{s.items[0].id, Outcome::unresolved, {}, {}}};
            keep = s.id;
        }
        ASSERT_TRUE(store.save(s));
    }
    // The 50 newest stay, plus the one with an unresolved item, which would otherwise go as the
    // 55th: i = 6 to 59 are 54 newer sessions. The files on disk are pruned to the same 51.
    EXPECT_EQ(store.sessions().size(), 51u);
    EXPECT_TRUE(store.session(keep).has_value());
    EXPECT_EQ(QDir(dir.path() + "/CleanupSessions").entryList(QDir::Files).size(), 51);

    const QUuid gone = store.sessions()[3].id;
    QFile::remove(file(uuidText(gone) + ".json"));
    // Deleting a session whose file has already vanished counts as success: it leaves the list and
    // sets no error.
    store.deleteSession(gone);
    EXPECT_FALSE(store.session(gone).has_value());
    EXPECT_FALSE(store.lastError().has_value());
}
