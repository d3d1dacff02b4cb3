/*
 * Takes staged items one at a time through the executor and checks both the fate of the file and
 * what the journal holds afterwards. The order under test is a first verification, a "pending"
 * receipt, a second verification, the move to the Trash, and a final receipt saying "moved" or
 * "failed". A refusal before the pending receipt leaves no receipt, while a later failure leaves a
 * failed one. Hooks in the executor's environment let tests step in between these stages. The
 * closing tests leave the executor aside and check how chained errors become user text and how
 * receipts survive the trip through JSON.
 */
#include "core/cleanup/CleanupExecutor.hpp"
#include "core/cleanup/CleanupFailure.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/ProjectCacheCheck.hpp"
#include "core/foundation/Cancellation.hpp"
#include "core/foundation/CommandRunner.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/platform/FileSafety.hpp"

#include "CleanupTestSupport.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <system_error>

using namespace qv;

namespace {

// Gives each test its own work folder, journal folder and session id, so receipts of one test
// cannot be mistaken for those of another. The work folder lies below the home folder because the
// policy refuses places such as /tmp as protected.
class CleanupExecutorTest : public ::testing::Test {
protected:
    // A failed write is reported with EXPECT, since ASSERT needs a function that returns void. The
    // test goes on with the path in that case.
    QString item(const QString& name, const QByteArray& bytes = "content")
    {
        const QString p = work.path() + "/" + name;
        EXPECT_TRUE(qvtest::writeFile(p, bytes));
        return p;
    }
    // The file must exist before this call, because the item's identity is recorded here and
    // compared again by the move. The 10 is passed for every item whatever its content, "content"
    // being 7 bytes long, and the plain move still succeeds with it. Giving a kept path turns the
    // item into a duplicate.
    CleanupItem staged(const QString& path, const std::optional<QString>& kept = std::nullopt)
    {
        return CleanupItem::make(path, QFileInfo(path).fileName(), 10,
                                 kept ? CleanupItem::Kind::duplicate : CleanupItem::Kind::file, "Staged in a test",
                                 std::nullopt, kept);
    }
    // A bare clone, as `git clone --bare` leaves it; its folder.
    QString bareClone()
    {
        // HEAD, refs and objects together are what make git accept a folder as a repository, so
        // all three are needed for the refusal to name kestrel.git.
        item("kestrel.git/HEAD", "ref: refs/heads/main\n");
        item("kestrel.git/refs/heads/main", "9d2c41f0b7e35a8c6f1d0e4b2a7c9385e1f6d402\n");
        item("kestrel.git/objects/pack/pack-1.pack", QByteArray(70'000, 'k'));
        return work.path() + "/kestrel.git";
    }
    // The name follows from the item's id alone, so a test can look for a receipt even when the
    // move threw and returned nothing.
    QString receiptPath(const QUuid& id) const { return journal + "/" + CleanupReceipt::fileName(id); }
    // Gives nullopt both when the file is absent and when its JSON is not a valid receipt. Tests
    // that need to tell the two apart check the path with exists().
    std::optional<CleanupReceipt> onDisk(const QUuid& id) const
    {
        QFile f(receiptPath(id));
        if (!f.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return CleanupReceipt::fromJson(f.readAll());
    }
    // Runs move and gives the thrown error's user text, "" on success.
    QString attempt(const CleanupExecutor& executor, const CleanupItem& i, std::stop_token stop = {})
    {
        try {
            executor.move(i, session, stop);
            return "";
        } catch (const std::exception& e) {
            return CleanupFailure::message(e);
        }
    }

    // Must stay declared before journal, whose initializer reads work.path(). Members are
    // initialised in the order they are declared.
    QTemporaryDir work{QDir::homePath() + "/executor-XXXXXX"};
    // Neither of these two folder levels is made by the fixture. The executor has to create them,
    // which the first test relies on when it checks the folder's mode.
    QString journal = work.path() + "/journal/CleanupHistory";
    QUuid session = QUuid::createUuid();
};

// Expected when the file on disk, or a kept copy, no longer matches what was recorded at staging.
// The text is spelled out here so that a change of wording fails the tests.
const QString kChanged = "The item changed since it was staged. Remove it and review it again.";
// Expected when there is nothing to compare: either no identity was recorded or the item is gone.
const QString kUnavailable = "The item cannot be verified. It may be missing or inaccessible.";
const QString kProtectedText = "This location is protected. Choose individual personal files instead.";

} // namespace

// The plain success path, checked three ways: the returned receipt, the receipt read back from
// disk, and the raw JSON with its file modes.
TEST_F(CleanupExecutorTest, MovesAndRecordsTheReceipt)
{
    const QString path = item("old log.txt");
    const CleanupItem i = staged(path);
    CleanupExecutor executor(journal);
    const CleanupReceipt r = executor.move(i, session);
    EXPECT_EQ(r.status, "moved");
    EXPECT_FALSE(exists(path));
    ASSERT_TRUE(r.destination.has_value());
    EXPECT_TRUE(exists(*r.destination));
    EXPECT_EQ(r.sessionID, session);
    EXPECT_EQ(r.reason, "Staged in a test");
    EXPECT_EQ(r.identity, i.identity);
    // Compares the whole receipt, so the file must hold the final "moved" state and not the
    // earlier "pending" one.
    EXPECT_EQ(onDisk(i.id), r);

    // Read as raw JSON, since going through fromJson would hide whether an unset field was left
    // out or written as null, and how the id and path are spelled.
    QFile f(receiptPath(i.id));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_FALSE(o.contains("message"));
    EXPECT_FALSE(o.contains("journalIncomplete"));
    EXPECT_EQ(o.value("id").toString(), i.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(o.value("source").toString().startsWith("file:///"));
    // The space in "old log.txt" has to appear percent-encoded, because source is a file URL and
    // not a bare path.
    EXPECT_TRUE(o.value("source").toString().endsWith("/old%20log.txt"));
    struct stat st {};
    ASSERT_EQ(::stat(enc(receiptPath(i.id)).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. Receipts name personal files,
    // so only the owner may read them, and the folder below gets the matching 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(enc(journal).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Every case here fails the check that runs before anything is written, so there must be no
// receipt and the item must stay where it is.
TEST_F(CleanupExecutorTest, FirstVerificationRefusesWithoutAReceipt)
{
    struct Case {
        const char* name;
        // A function and not a ready item, so that the files of a case are made and then disturbed
        // right before its own move.
        std::function<CleanupItem()> make;
        QString expected;
    };
    const Case cases[] = {
        {"no recorded identity",
         [&] {
             CleanupItem i = staged(item("a"));
             // Without a recorded identity there is nothing to hold the file against, and the item
             // is refused even though the file itself is untouched.
             i.identity.reset();
             return i;
         },
         kUnavailable},
        {"missing item",
         [&] {
             CleanupItem i = staged(item("b"));
             QFile::remove(i.path);
             return i;
         },
         kUnavailable},
        {"changed size",
         [&] {
             CleanupItem i = staged(item("c"));
             // 14 bytes replace the 7 written at staging.
             qvtest::writeFile(i.path, "longer content");
             return i;
         },
         kChanged},
        {"swapped for a symbolic link",
         [&] {
             // The original file lives on under the ".real" name, so a check that followed the
             // link would find the same file with the same content. The refusal shows that the
             // link itself is examined.
             CleanupItem i = staged(item("d"));
             ::rename(enc(i.path).constData(), enc(i.path + ".real").constData());
             ::symlink(enc(i.path + ".real").constData(), enc(i.path).constData());
             return i;
         },
         kChanged},
        {"outside the home folder",
         [&] {
             CleanupItem i = staged(item("e"));
             // The identity still belongs to the file "e". Getting the protected text, and not one
             // about a changed or missing item, shows that the location is judged before the
             // identity.
             i.path = "/tmp/elsewhere";
             return i;
         },
         "This location is protected. Choose individual personal files instead."},
        // Staged before the policy knew better (an older queue on disk).
        {"inside a repository's store",
         [&] { return staged(item("webapp/.git/objects/pack/pack-0001.pack")); },
         QString::fromUtf8("Repository data of \u201cwebapp\u201d (") + work.path() +
             "/webapp) may contain local commits or edits. Review the whole project folder instead."},
        // A bare clone's pack, and its refs folder, however they were staged.
        {"inside a bare repository",
         [&] { return staged(bareClone() + "/objects/pack/pack-1.pack"); },
         QString::fromUtf8("Repository data of \u201ckestrel.git\u201d (") + work.path() +
             "/kestrel.git) may contain local commits or edits. Review the whole repository instead."},
        {"a bare repository's refs",
         [&] { return staged(bareClone() + "/refs"); },
         QString::fromUtf8("Repository data of \u201ckestrel.git\u201d (") + work.path() +
             "/kestrel.git) may contain local commits or edits. Review the whole repository instead."},
        {"kept copy differs by one byte",
         [&] { return staged(item("f1", "same bytes"), item("k1", "same bytez")); }, kChanged},
        {"kept copy replaced with equal content",
         [&] {
             CleanupItem i = staged(item("f2", "same"), item("k2", "same"));
             // Equal content is not enough: the file put in its place is a different one from the
             // file recorded at staging.
             QFile::remove(*i.retainedCopy);
             qvtest::writeFile(*i.retainedCopy, "same");
             return i;
         },
         kChanged},
        {"kept copy without identity",
         [&] {
             CleanupItem i = staged(item("f3", "same"), item("k3", "same"));
             i.retainedIdentity.reset();
             return i;
         },
         kChanged},
    };
    CleanupExecutor executor(journal);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the files and stages the item now. The executor is shared by the cases, but each
        // item brings its own id and so its own receipt path.
        const CleanupItem i = c.make();
        EXPECT_EQ(attempt(executor, i), c.expected);
        EXPECT_FALSE(exists(receiptPath(i.id)));
        // Two cases have no file to look for: nothing was made at /tmp/elsewhere, and the missing
        // item was removed by its own builder.
        if (i.path != "/tmp/elsewhere" && QString(c.name) != "missing item") {
            EXPECT_TRUE(exists(i.path));
        }
    }
}

// The counterpart to the kept copy refusals above: with equal bytes and both identities intact the
// duplicate goes and its kept copy stays.
TEST_F(CleanupExecutorTest, DuplicateWithEqualKeptCopyMoves)
{
    const CleanupItem i = staged(item("copy.jpg", QByteArray(600000, 'j')), item("keep.jpg", QByteArray(600000, 'j')));
    CleanupExecutor executor(journal);
    EXPECT_EQ(attempt(executor, i), "");
    EXPECT_FALSE(exists(i.path));
    EXPECT_TRUE(exists(*i.retainedCopy));
}

// An item staged before the kept copy was checked (an older queue, or built
// by hand) still never moves while its kept copy is in a Trash, protected or gone.
TEST_F(CleanupExecutorTest, AKeptCopyInATrashProtectedOrGoneStopsTheMove)
{
    const QString home = QDir::homePath();
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // Builds the full expected sentence from the path and the reason, so each case also proves
    // that the message names the right kept copy.
    const auto refusal = [](const QString& kept, const QString& why) {
        return "Its kept copy " + kept + " is " + why + ". Choose another copy to keep.";
    };
    const QString inTrash = data + "/Trash/files/photo.jpg";
    const QString inVolumeTrash = work.path() + "/usb/.Trash-1000/files/photo.jpg";
    const QString inVolumeUidTrash = work.path() + "/usb/.Trash/1000/files/photo.jpg";
    const QString secret = home + "/.ssh/photo.jpg";
    const QString managed = home + "/.ollama/models/photo.jpg";
    const QString gone = work.path() + "/gone/photo.jpg";
    // An empty expected text means that the move must succeed. The last case has one, and shows
    // that the refusals come from the location and not from the setup.
    const struct {
        const char* name;
        QString kept;
        QString expected;
    } cases[] = {
        {"in the home Trash", inTrash, refusal(inTrash, "in the Trash")},
        {"in a volume's .Trash-$uid", inVolumeTrash, refusal(inVolumeTrash, "in the Trash")},
        {"in a volume's .Trash/$uid", inVolumeUidTrash, refusal(inVolumeUidTrash, "in the Trash")},
        {"protected", secret, refusal(secret, "in a protected location")},
        {"tool-managed", managed, refusal(managed, "storage that Ollama manages")},
        {"gone", gone, refusal(gone, "missing or inaccessible")},
        {"outside every Trash", work.path() + "/kept/photo.jpg", ""},
    };
    const QByteArray bytes(70'000, 'p');
    CleanupExecutor executor(journal);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before staging, because the kept copy's identity is recorded there too.
        ASSERT_TRUE(qvtest::writeFile(c.kept, bytes));
        // The offset of c in the array is its index, which gives photo-0.jpg, photo-1.jpg and so
        // on, a fresh item for each case.
        const CleanupItem i = staged(item(QString("photo-%1.jpg").arg(&c - cases), bytes), c.kept);
        if (QString(c.name) == "gone") {
            // Removed after staging, so the item does carry an identity for its kept copy and the
            // refusal comes from the file being gone.
            ASSERT_TRUE(QFile::remove(c.kept));
        }
        EXPECT_EQ(attempt(executor, i), c.expected);
        EXPECT_EQ(exists(i.path), !c.expected.isEmpty()) << "moved only when its kept copy may stay";
        EXPECT_EQ(onDisk(i.id).has_value(), c.expected.isEmpty()) << "a refusal writes no receipt";
    }
}

// Once the pending receipt is on disk, a failure has to turn it into a "failed" one carrying the
// same text the user gets, with no destination and nothing in the Trash.
TEST_F(CleanupExecutorTest, FailuresAfterThePendingReceiptEndFailed)
{
    struct Case {
        const char* name;
        // Runs between the pending receipt and the second verification, the point at which another
        // program could still touch the files. Left empty by the cases that fail in the cache
        // check.
        std::function<void(const CleanupItem&)> afterPending;
        std::function<void(const QString&, const QString&, std::stop_token)> cacheCheck;
        QString expected;
        QString keptCopy = {}; // a duplicate's, made with the item's content
    };
    // Fixed up front because the expected message has to contain the full path before the file is
    // made.
    const QString kept = work.path() + "/late-kept";
    const Case cases[] = {
        {"changed after review", [](const CleanupItem& i) { qvtest::writeFile(i.path, "rewritten!"); }, {}, kChanged},
        {"kept copy deleted after review", [](const CleanupItem& i) { QFile::remove(*i.retainedCopy); }, {},
         "Its kept copy " + kept + " is missing or inaccessible. Choose another copy to keep.", kept},
        {"deleted by someone else", [](const CleanupItem& i) { QFile::remove(i.path); }, {}, kUnavailable},
        {"project cache refused", {},
         [](const QString&, const QString&, std::stop_token) {
             throw ProjectCacheCheck(ProjectCacheCheck::kNotIgnored);
         },
         ProjectCacheCheck::kNotIgnored},
        {"git not a checkout", {},
         [](const QString&, const QString&, std::stop_token) {
             throw CommandRunner::DiscoveryError(CommandRunner::DiscoveryError::Kind::failed);
         },
         "Git did not recognise the project folder as a checkout, so it could not be verified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupExecutor::Environment env = CleanupExecutor::Environment::standard();
        env.afterPendingReceipt = c.afterPending;
        // Replaced only where a case brings its own check, so the other cases keep the standard
        // one.
        if (c.cacheCheck) {
            env.projectCacheCheck = c.cacheCheck;
        }
        CleanupExecutor executor(journal, env);
        // A case with a kept copy becomes a duplicate. item() puts the work folder in front again,
        // so only the file name of keptCopy is handed over.
        CleanupItem i = c.keptCopy.isEmpty() ? staged(item(QString("late-%1").arg(&c - cases)))
                                             : staged(item(QString("late-%1").arg(&c - cases)),
                                                      item(QFileInfo(c.keptCopy).fileName()));
        if (c.cacheCheck) {
            // Ties the item to a project, which is what brings the cache check into play for these
            // cases.
            i.projectRoot = work.path();
        }
        EXPECT_EQ(attempt(executor, i), c.expected);
        const auto r = onDisk(i.id);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->status, "failed");
        EXPECT_EQ(r->message, c.expected);
        EXPECT_FALSE(r->destination.has_value());
        EXPECT_EQ(r->sessionID, session);
        // The trailing wildcard also catches a name to which the Trash added a suffix to avoid a
        // clash.
        const QStringList trashed = QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files")
                                        .entryList({QFileInfo(i.path).fileName() + "*"});
        EXPECT_TRUE(trashed.isEmpty()) << "nothing may reach the Trash";
    }
}

// Without a pending receipt nothing may move. After it, a failed write must neither undo a
// finished move nor replace the error that stopped one, and the file on disk stays at "pending".
TEST_F(CleanupExecutorTest, JournalWriteFailures)
{
    struct Case {
        const char* name;
        int failFromCall;                                   // 1 = pending write fails
        std::function<void(const CleanupItem&)> afterPending;
        QString expectedError;                              // "" = success
        bool moved;
        QString statusOnDisk;                               // "" = no file
    };
    const Case cases[] = {
        {"pending cannot be written", 1, {}, "journal", false, ""},
        {"final moved write fails", 2, {}, "", true, "pending"},
        {"failed write fails keeps the original error", 2,
         [](const CleanupItem& i) { qvtest::writeFile(i.path, "rewritten!"); }, kChanged, false, "pending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that counting starts afresh for each case.
        int calls = 0;
        CleanupExecutor::Environment env = CleanupExecutor::Environment::standard();
        env.afterPendingReceipt = c.afterPending;
        env.writeReceipt = [&](const QString& path, const QByteArray& bytes, QString* error) {
            // Fails every write from the given call on. With failFromCall 2 the first call
            // compares 1 >= 2 and writes the pending receipt, and the second compares 2 >= 2 and
            // fails.
            if (++calls >= c.failFromCall) {
                *error = "No space left on device";
                return false;
            }
            return FileSafety::writeFileAtomically(path, bytes, false, error);
        };
        CleanupExecutor executor(journal, env);
        const CleanupItem i = staged(item(QString("w-%1").arg(&c - cases)));
        try {
            const CleanupReceipt r = executor.move(i, session);
            // Reached only when move returned, so a case that expected an error fails here instead
            // of passing unnoticed.
            EXPECT_TRUE(c.expectedError.isEmpty());
            EXPECT_EQ(r.status, "moved");
            // The move is done and cannot be reported as failed, so the returned receipt says
            // "moved" and flags that the journal lags behind it.
            EXPECT_EQ(r.journalIncomplete, true);
            EXPECT_EQ(r.message, CleanupExecutor::kJournalIncompleteText);
        } catch (const JournalWriteError& e) {
            // "journal" is a marker for this error type and not a user text, which is why this
            // handler comes before the general one.
            EXPECT_EQ(c.expectedError, "journal") << e.what();
        } catch (const std::exception& e) {
            EXPECT_EQ(CleanupFailure::message(e), c.expectedError);
        }
        EXPECT_EQ(exists(i.path), !c.moved);
        const auto r = onDisk(i.id);
        // A missing receipt gives a null QString, which compares equal to the empty text in the
        // table.
        EXPECT_EQ(r ? r->status : QString(), c.statusOnDisk);
    }
}

TEST_F(CleanupExecutorTest, UnwritableJournalFolderLeavesTheItem)
{
    // A regular file where a parent folder is needed makes creating the journal fail whatever
    // rights the user has, which a folder without write permission would not do for root.
    ASSERT_TRUE(qvtest::writeFile(work.path() + "/not-a-folder", "file"));
    CleanupExecutor executor(work.path() + "/not-a-folder/CleanupHistory");
    const CleanupItem i = staged(item("stays"));
    EXPECT_THROW(executor.move(i, session), JournalWriteError);
    EXPECT_TRUE(exists(i.path));
}

TEST_F(CleanupExecutorTest, CancelledBeforeStartLeavesNothing)
{
    std::stop_source source;
    // Requested before the move starts, so the cancellation has to be noticed ahead of the pending
    // receipt.
    source.request_stop();
    CleanupExecutor executor(journal);
    const CleanupItem i = staged(item("cancel"));
    EXPECT_THROW(executor.move(i, session, source.get_token()), CancellationError);
    EXPECT_FALSE(exists(receiptPath(i.id)));
    EXPECT_TRUE(exists(i.path));
}

TEST(CleanupFailureTest, PermissionErrorsAnywhereInTheFirstEight)
{
    // Wraps an error in further exceptions until the chain holds depth of them. Depth 3 runs the
    // loop for levels 1 and 2, giving two wrappers around the system error.
    auto chain = [](int depth, int error) -> std::exception_ptr {
        // depth 1: the error itself is the permission error.
        try {
            throw std::system_error(error, std::generic_category(), "inner");
        } catch (...) {
            std::exception_ptr current = std::current_exception();
            for (int level = 1; level < depth; ++level) {
                try {
                    try {
                        std::rethrow_exception(current);
                    } catch (...) {
                        // throw_with_nested attaches the exception being handled at that moment,
                        // so it has to run inside a catch block. The outer try then picks up the
                        // new wrapper as the chain's head.
                        std::throw_with_nested(std::runtime_error("wrapper " + std::to_string(level)));
                    }
                } catch (...) {
                    current = std::current_exception();
                }
            }
            return current;
        }
    };
    struct Case {
        int depth;
        int error;
        bool permission;
    };
    // The pair with depth 8 and 9 pins the limit: a permission error in eighth place is still
    // found, one in ninth place is not. A read-only file system counts as a permission problem, a
    // missing file does not.
    const Case cases[] = {{1, EACCES, true}, {3, EPERM, true}, {1, EROFS, true}, {8, EACCES, true},
                          {9, EACCES, false}, {1, ENOENT, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " " + std::to_string(c.error));
        const QString text = CleanupFailure::message(chain(c.depth, c.error));
        if (c.permission) {
            EXPECT_EQ(text, CleanupFailure::kPermissionText);
        } else {
            EXPECT_NE(text, CleanupFailure::kPermissionText);
            EXPECT_FALSE(text.isEmpty());
        }
    }
    EXPECT_EQ(CleanupFailure::message(CleanupPolicyError::busy()), "Wait for the current cleanup to finish.");
    EXPECT_EQ(CleanupFailure::message(TrashError(EACCES, "x")), CleanupFailure::kPermissionText);
    // A Trash error that is not about permissions keeps its own text.
    EXPECT_EQ(CleanupFailure::message(TrashError(EXDEV, "Left in place.")), "Left in place.");
}

TEST(CleanupReceiptTest, JsonForm)
{
    CleanupReceipt r;
    r.id = QUuid::createUuid();
    // The literal percent sign must itself be escaped, to %25, or reading the URL back would take
    // it for the start of an escape.
    r.source = "/home/a/My File%.txt";
    r.date = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    r.status = "pending";
    r.reason = "why";
    r.sessionID = QUuid::createUuid();
    const QByteArray bytes = r.toJson();
    // Optional fields that are unset, such as destination here, are left out and not written as
    // null.
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_EQ(CleanupReceipt::fromJson(bytes), r);
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(o.value("source").toString(), "file:///home/a/My%20File%25.txt");
    // The date is a number of seconds with a fraction, shifted by 978307200 from Unix time:
    // 1700000000.123 becomes 721692800.123. The tolerance allows for rounding in a double.
    EXPECT_NEAR(o.value("date").toDouble(), 1700000000.123 - 978307200.0, 1e-6);

    // These four are required, and losing any one of them makes the whole receipt unreadable.
    for (const char* key : {"id", "source", "date", "status"}) {
        SCOPED_TRACE(key);
        QJsonObject missing = o;
        missing.remove(key);
        EXPECT_FALSE(CleanupReceipt::fromJson(QJsonDocument(missing).toJson()).has_value());
    }
    QJsonObject withNull = o;
    // On reading, null counts the same as an absent field, and a key the receipt does not know is
    // ignored.
    withNull.insert("destination", QJsonValue::Null);
    withNull.insert("extra", 1);
    const auto read = CleanupReceipt::fromJson(QJsonDocument(withNull).toJson());
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->destination.has_value());
    QJsonObject lower = o;
    // Ids are written in upper case but accepted in either.
    lower.insert("id", r.id.toString(QUuid::WithoutBraces).toLower());
    EXPECT_EQ(CleanupReceipt::fromJson(QJsonDocument(lower).toJson())->id, r.id);
    EXPECT_FALSE(CleanupReceipt::fromJson("not json").has_value());
}

TEST(CleanupReceiptTest, PathsKeepTheirExactBytesAndOlderReceiptsStillRead)
{
    // The older form stored an undecodable byte as three: %ED%B3%BF is U+DCFF and reads back as
    // the single byte FF, as %ED%B2%80 reads back as 80. In the last case the raw FE beside them
    // keeps the same three bytes as they are.
    const struct {
        const char* name;
        QByteArray url;   // as a receipt holds it
        QByteArray bytes; // the path it names
        bool written;     // also what a receipt writes for those bytes
    } cases[] = {
        {"a byte that is not UTF-8", "file:///home/a/bad-%FF.bin", "/home/a/bad-\xff.bin", true},
        {"valid UTF-8", "file:///home/a/caf%C3%A9.txt", "/home/a/caf\xc3\xa9.txt", true},
        {"space and percent", "file:///home/a/My%20File%25.txt", "/home/a/My File%.txt", true},
        {"the older form of an escaped byte", "file:///home/a/bad-%ED%B3%BF.bin", "/home/a/bad-\xff.bin", false},
        {"the older form beside other text", "file:///home/a/%C3%A9-%ED%B2%80", "/home/a/\xc3\xa9-\x80", false},
        {"those bytes beside a byte that is not UTF-8", "file:///home/a/%FE%ED%B3%BF", "/home/a/\xfe\xed\xb3\xbf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupReceipt r;
        r.id = QUuid::createUuid();
        r.source = FileNameCodec::decode(c.bytes);
        r.destination = FileNameCodec::decode(c.bytes + ".trashed");
        r.date = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        r.status = "moved";
        QJsonObject o = QJsonDocument::fromJson(r.toJson()).object();
        // The older form is accepted on reading but not produced, so what is written is compared
        // only for the other cases.
        if (c.written) {
            EXPECT_EQ(o.value("source").toString().toUtf8(), c.url);
            EXPECT_EQ(CleanupReceipt::fromJson(r.toJson()), r);
        }
        // Puts the table's URL in place of what toJson wrote, so reading is tested on its own.
        o.insert("source", QString::fromLatin1(c.url));
        o.insert("destination", QString::fromLatin1(c.url + ".trashed"));
        const auto read = CleanupReceipt::fromJson(QJsonDocument(o).toJson());
        ASSERT_TRUE(read);
        EXPECT_EQ(FileNameCodec::encode(read->source), c.bytes);
        // value_or turns a lost destination into a plain mismatch, where dereferencing an empty
        // optional would be undefined.
        EXPECT_EQ(FileNameCodec::encode(read->destination.value_or("")), c.bytes + ".trashed");
    }
}
