/*
 * Runs the Trash code against real files in temporary folders. A move must leave the item under
 * "files" and a matching .trashinfo record under "info", which readInfo parses on its own so that
 * the writer isn't checked against itself. The options let a test replace the rename call, the
 * mount point lookup and the home Trash, which is how failures, swapped files and other volumes
 * are simulated. Fixture tests work with the home Trash below XDG_DATA_HOME, so the refusal tests
 * compare its records before and after instead of expecting none.
 */
#include "core/platform/FreedesktopTrash.hpp"

#include "core/cleanup/CleanupTestSupport.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

// What a Trash reader takes from a .trashinfo: the group header, then the
// decoded Path and a DeletionDate in the local-time form of the standard.
struct TrashInfo {
    bool valid = false;
    QString path;
    QDateTime deletionDate;
};

// Returns a result with valid still false if the file can't be opened, the group header isn't the
// very first line, the path is empty or the date doesn't parse.
TrashInfo readInfo(const QString& file)
{
    QFile f(file);
    TrashInfo info;
    if (!f.open(QIODevice::ReadOnly)) {
        return info;
    }
    const QList<QByteArray> lines = f.readAll().split('\n');
    if (lines.isEmpty() || lines[0] != "[Trash Info]") {
        return info;
    }
    for (const QByteArray& line : lines) {
        if (line.startsWith("Path=")) {
            // Percent-decoding comes first because it yields raw bytes, and one character may span
            // several of them: %C3%BC is two bytes that decodeName then turns into one ü. The 5
            // skips "Path=".
            info.path = QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5)));
        } else if (line.startsWith("DeletionDate=")) {
            // The 13 skips "DeletionDate=". The text carries no zone, so it is read as local time
            // and can be compared with currentDateTime.
            info.deletionDate = QDateTime::fromString(QString::fromUtf8(line.mid(13)), "yyyy-MM-ddTHH:mm:ss");
        }
    }
    info.valid = !info.path.isEmpty() && info.deletionDate.isValid();
    return info;
}

class FreedesktopTrashTest : public ::testing::Test {
protected:
    // Placed under the home folder and not in the system's temporary folder, which is often a
    // separate file system that a rename can't cross.
    QTemporaryDir work{QDir::homePath() + "/trash-work-XXXXXX"};
    // Needs XDG_DATA_HOME to be set by the test environment. Without it this would be "/Trash" at
    // the root.
    QString homeTrash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
};

} // namespace

TEST_F(FreedesktopTrashTest, FolderGoesToTheHomeTrashAndCanBePutBack)
{
    // The space, the accented letter and the line break each need encoding in the record. A raw
    // line break would cut the Path entry in two.
    const QString folder = work.path() + "/Build Output é\nnew line";
    ASSERT_TRUE(qvtest::writeFile(folder + "/a/b.txt", "payload"));
    ASSERT_TRUE(qvtest::writeFile(folder + "/c.bin", QByteArray(1000, 'x')));
    // The record keeps whole seconds only, so a move at 05.9 is stored as 05 and would seem to
    // come before a start taken at 05.5. Two seconds of slack absorb that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);

    FreedesktopTrash trash;
    const FreedesktopTrash::Moved moved = trash.moveToTrash(folder);

    EXPECT_FALSE(exists(folder));
    EXPECT_EQ(moved.trashedPath, homeTrash + "/files/" + QFileInfo(folder).fileName());
    EXPECT_EQ(moved.infoPath, homeTrash + "/info/" + QFileInfo(folder).fileName() + ".trashinfo");
    EXPECT_TRUE(exists(moved.trashedPath + "/a/b.txt"));
    const TrashInfo info = readInfo(moved.infoPath);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.path, folder);
    EXPECT_GE(info.deletionDate, before);
    EXPECT_LE(info.deletionDate, QDateTime::currentDateTime().addSecs(2));
    QFile raw(moved.infoPath);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    // Cuts from "Path=" up to the line break before DeletionDate, not to the first line break, so
    // an unencoded one inside the name stays in the slice and is caught.
    const QByteArray pathLine = text.mid(text.indexOf("Path="), text.indexOf("\nDeletionDate") - text.indexOf("Path="));
    EXPECT_FALSE(pathLine.contains(' ') || pathLine.contains('\n')) << "the path must be percent-encoded";

    // Put back the way a file manager does: rename to Path, drop the record.
    ASSERT_EQ(::rename(enc(moved.trashedPath).constData(), enc(info.path).constData()), 0);
    ASSERT_TRUE(QFile::remove(moved.infoPath));
    QFile restored(folder + "/a/b.txt");
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), "payload");
}

TEST_F(FreedesktopTrashTest, ANewHomeTrashIsPrivate)
{
    FreedesktopTrash::Options options = FreedesktopTrash::defaultOptions();
    // Neither "fresh" nor "share" exists yet, so the move has to create the whole chain of
    // folders.
    options.homeTrash = work.path() + "/fresh/share/Trash";
    FreedesktopTrash trash(options);
    ASSERT_TRUE(qvtest::writeFile(work.path() + "/item", "x"));
    const auto moved = trash.moveToTrash(work.path() + "/item");
    EXPECT_EQ(moved.trashedPath, options.homeTrash + "/files/item");
    for (const QString& folder : {options.homeTrash, options.homeTrash + "/files", options.homeTrash + "/info"}) {
        struct stat st {};
        ASSERT_EQ(::stat(enc(folder).constData(), &st), 0);
        // The mask drops the file type bits. What remains must be 0700, access for the owner
        // alone, since trashed names and contents may be private.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
}

TEST_F(FreedesktopTrashTest, SameNameTwiceGetsASecondName)
{
    FreedesktopTrash trash;
    ASSERT_TRUE(qvtest::writeFile(work.path() + "/one/report.txt", "1"));
    ASSERT_TRUE(qvtest::writeFile(work.path() + "/two/report.txt", "2"));
    const auto first = trash.moveToTrash(work.path() + "/one/report.txt");
    // Both items have the same base name, so this move finds report.txt taken and must choose a
    // free name for the file and its record together.
    const auto second = trash.moveToTrash(work.path() + "/two/report.txt");
    EXPECT_NE(first.trashedPath, second.trashedPath);
    EXPECT_EQ(readInfo(first.infoPath).path, work.path() + "/one/report.txt");
    EXPECT_EQ(readInfo(second.infoPath).path, work.path() + "/two/report.txt");
    QFile f(second.trashedPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Reading "2" back shows that the second name holds the second file and not a copy of the
    // first.
    EXPECT_EQ(f.readAll(), "2");
}

TEST_F(FreedesktopTrashTest, RefusalsLeaveTheItemAndNoRecord)
{
    struct Case {
        const char* name;
        FreedesktopTrash::Verifier verify;
        FreedesktopTrash::RenameAt rename;
        // 0 marks the case where the verifier's own exception is expected instead of a TrashError
        // with an errno value.
        int expectedError;
    };
    const Case cases[] = {
        {"verifier refuses", [](const struct stat&, const struct stat&) { throw std::runtime_error("no"); }, {}, 0},
        {"another file system", {},
         [](int, const char*, int, const char*, unsigned) {
             errno = EXDEV;
             return -1;
         },
         EXDEV},
        {"permission", {},
         [](int, const char*, int, const char*, unsigned) {
             errno = EACCES;
             return -1;
         },
         EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance from the start of the array gives each case its own file: keep-0, keep-1
        // and keep-2.
        const QString item = work.path() + "/keep-" + QString::number(&c - cases);
        ASSERT_TRUE(qvtest::writeFile(item, "stay"));
        FreedesktopTrash::Options options = FreedesktopTrash::defaultOptions();
        // The verifier case has no replacement, so the default rename stays in the options.
        // Assigning the empty function would remove it.
        if (c.rename) {
            options.renameAt = c.rename;
        }
        FreedesktopTrash trash(options);
        const QStringList infosBefore = QDir(homeTrash + "/info").entryList(QDir::Files);
        try {
            trash.moveToTrash(item, c.verify);
            ADD_FAILURE() << "moved";
        } catch (const TrashError& e) {
            EXPECT_EQ(e.code().value(), c.expectedError);
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("left in place")) << e.what();
            if (c.expectedError == EXDEV) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains("never copies and deletes")) << e.what();
            }
        } catch (const std::runtime_error& e) {
            // The verifier's exception must arrive as thrown. In the two rename cases
            // expectedError isn't 0, so a plain runtime_error landing here fails the test.
            EXPECT_EQ(c.expectedError, 0) << e.what();
        }
        EXPECT_TRUE(exists(item));
        // A record without its item would show up in file managers as something that can't be
        // restored, so a refused move must also take back any record it wrote.
        EXPECT_EQ(QDir(homeTrash + "/info").entryList(QDir::Files), infosBefore);
    }
}

TEST_F(FreedesktopTrashTest, AnItemSwappedDuringTheMoveIsPutBack)
{
    const QString item = work.path() + "/reviewed";
    ASSERT_TRUE(qvtest::writeFile(item, "reviewed content"));
    FreedesktopTrash::Options options = FreedesktopTrash::defaultOptions();
    // Stands in for the rename itself, the last moment before the item moves, so a check made
    // earlier can't notice the swap.
    options.renameAt = [&](int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
        // Someone replaces the item right after the last check.
        ::rename(enc(item).constData(), enc(item + ".orig").constData());
        qvtest::writeFile(item, "impostor");
        return ::renameat2(fromDir, from, toDir, to, flags);
    };
    FreedesktopTrash trash(options);
    const QStringList infosBefore = QDir(homeTrash + "/info").entryList(QDir::Files);
    try {
        // This verifier accepts anything, which leaves the mover's own comparison after the rename
        // as the one thing that can detect the replacement.
        trash.moveToTrash(item, [](const struct stat&, const struct stat&) {});
        ADD_FAILURE() << "moved";
    } catch (const TrashError& e) {
        // ESTALE tells the caller that the moved file was not the one examined, as opposed to a
        // rename that failed.
        EXPECT_EQ(e.code().value(), ESTALE);
    }
    QFile back(item);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // The replacement is itself someone's file, so it returns to its path instead of staying in
    // the Trash. The original keeps the name the swap gave it.
    EXPECT_EQ(back.readAll(), "impostor");
    EXPECT_TRUE(exists(item + ".orig"));
    EXPECT_EQ(QDir(homeTrash + "/info").entryList(QDir::Files), infosBefore);
}

TEST_F(FreedesktopTrashTest, OtherVolumesUseTheTrashAtTheirTop)
{
    struct Case {
        const char* name;
        bool sharedTrash;
        // The sticky bit, the leading 1 in 01777, stops users from removing each other's entries
        // in a folder all can write to. With 0777 the shared folder is passed over for the user's
        // own.
        mode_t sharedMode;
        QString expectedRoot; // relative to the volume top
    };
    const QString uid = QString::number(::geteuid());
    const Case cases[] = {
        {"own Trash folder", false, 0, ".Trash-" + uid},
        {"shared sticky Trash", true, 01777, ".Trash/" + uid},
        {"shared Trash without sticky bit is not used", true, 0777, ".Trash-" + uid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString volume = work.path() + "/volume-" + QString::number(&c - cases);
        ASSERT_TRUE(qvtest::writeFile(volume + "/photos/old.jpg", "jpg"));
        if (c.sharedTrash) {
            ASSERT_TRUE(QDir().mkpath(volume + "/.Trash"));
            // Set explicitly because the mode of a folder made by mkpath is subject to the umask.
            ASSERT_EQ(::chmod(enc(volume + "/.Trash").constData(), c.sharedMode), 0);
        }
        FreedesktopTrash::Options options = FreedesktopTrash::defaultOptions();
        // A home Trash on another device makes the mount's own Trash apply.
        options.homeTrash = "/proc/quorvane-no-such-folder/Trash";
        // The volume is just a folder in the work area, and this lookup alone makes it count as
        // the top of a mount.
        options.mountPointOf = [&](const QString&) { return volume; };
        FreedesktopTrash trash(options);
        const auto moved = trash.moveToTrash(volume + "/photos/old.jpg");
        // For user id 1000, the shared sticky case expects volume-1/.Trash/1000/files/old.jpg, and
        // the other two expect .Trash-1000 at the top of their volume.
        EXPECT_EQ(moved.trashedPath, volume + "/" + c.expectedRoot + "/files/old.jpg");
        // On a volume the recorded path is relative to its top, so the record still holds when the
        // volume is mounted elsewhere.
        EXPECT_EQ(readInfo(moved.infoPath).path, "photos/old.jpg");
        struct stat st {};
        ASSERT_EQ(::stat(enc(volume + "/" + c.expectedRoot).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_FALSE(exists(volume + "/photos/old.jpg"));
    }
}

TEST(FreedesktopTrashStatic, MountPointAndEncoding)
{
    // The file lies below both "/" and "/proc", and the deeper mount must win.
    EXPECT_EQ(FreedesktopTrash::mountPointFromMountInfo("/proc/self/status"), "/proc");
    // Slashes stay as separators, ü becomes its two UTF-8 bytes, and the percent sign is encoded
    // too, or decoding would mistake it for the start of an escape.
    EXPECT_EQ(FreedesktopTrash::encodeInfoPath("/a b/ü%"), "/a%20b/%C3%BC%25");
}

// A move ended between writing its record and the rename leaves a record of
// an item the Trash never got. Only such records go: of this item, written
// since the move began, with nothing under their name in "files".
TEST_F(FreedesktopTrashTest, OnlyTheRecordsOfAnUnmovedItemAreRemoved)
{
    const QString uid = QString::number(::geteuid());
    const QString volume = work.path() + "/volume";
    struct Case {
        const char* name;
        QString trash;    // the Trash folder the records are in
        QString recorded; // the Path its records hold for the item
        bool onVolume;
    } cases[] = {
        {"the home Trash", homeTrash, work.path() + "/report.txt", false},
        {"a volume's own Trash", volume + "/.Trash-" + uid, "report.txt", true},
    };
    // Starting five seconds back keeps the "now" records later than the start even after their
    // fractions of a second are cut off. The "before" date is a full hour earlier than the start.
    const QDateTime began = QDateTime::currentDateTime().addSecs(-5);
    const QString now = QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm:ss");
    const QString before = began.addSecs(-3600).toString("yyyy-MM-ddTHH:mm:ss");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString item = (c.onVolume ? volume : work.path()) + "/report.txt";
        ASSERT_TRUE(qvtest::writeFile(item, "report"));
        // Writes a record by hand, without any item under "files", which is the state an
        // interrupted move leaves behind.
        const auto record = [&](const QString& name, const QString& path, const QString& date) {
            ASSERT_TRUE(qvtest::writeFile(c.trash + "/info/" + name + ".trashinfo",
                                          "[Trash Info]\nPath=" + FreedesktopTrash::encodeInfoPath(path) +
                                              "\nDeletionDate=" + date.toUtf8() + "\n"));
        };
        record("report.txt", c.recorded, now);                         // never moved: goes
        record("report.txt.2", c.recorded, now);                       // its item is there: stays
        // The entry in "files" has the record's name without ".trashinfo", and its presence alone
        // proves that this record belongs to a finished move.
        ASSERT_TRUE(qvtest::writeFile(c.trash + "/files/report.txt.2", "moved before"));
        record("report.txt.3", c.recorded, before);                    // older than the move: stays
        // Differs from the first record in name and path only, so it shows that a recent date and
        // a missing item aren't enough for removal.
        record("other.txt", QFileInfo(c.recorded).path() + "/other.txt", now); // another item's: stays

        FreedesktopTrash::Options options = FreedesktopTrash::defaultOptions();
        if (c.onVolume) {
            options.homeTrash = "/proc/quorvane-no-such-folder/Trash";
            options.mountPointOf = [&](const QString&) { return volume; };
        }
        EXPECT_EQ(FreedesktopTrash(options).removeRecordsOfUnmovedItem(item, began), 1);
        // Sorted by name so that the comparison doesn't depend on directory order. The whole
        // listing is compared, so "info" must hold no other records when a case starts.
        EXPECT_EQ(QDir(c.trash + "/info").entryList(QDir::Files, QDir::Name),
                  (QStringList{"other.txt.trashinfo", "report.txt.2.trashinfo", "report.txt.3.trashinfo"}));
        EXPECT_TRUE(exists(item));
        EXPECT_TRUE(exists(c.trash + "/files/report.txt.2"));
    }
}
