/*
 * Checks which index files a clean-up pass deletes and which it leaves, by comparing its counts
 * and then looking at the folder. The fixture writes files of filler bytes under UUID names and
 * sets their times back, and its clean() turns an age in seconds into the cutoff date. An index
 * normally goes only if it is old enough and nothing protects it, and the tests bring in the
 * protections: kept paths, hard links, leases, locks, and files swapped during the pass.
 */
#include "core/foundation/FileError.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/scan/ScanIndexCleanup.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace qv;
using qv::ScanIndexCleanup::CleanupResult;

namespace {

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

// Sets access and modification time alike, and for a link changes the link itself. It returns void
// because ASSERT needs that, and a failure here leaves only this helper, not the calling test.
void setAge(const QString& path, qint64 secondsAgo)
{
    const struct timespec times[2] = {{::time(nullptr) - secondsAgo, 0}, {::time(nullptr) - secondsAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, nativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

// One string lets a single comparison cover all four numbers, and a mismatch shows them together.
std::string counts(const CleanupResult& r)
{
    return std::to_string(r.removedIndexes) + " removed, " + std::to_string(r.reclaimedBytes) + " bytes, "
        + std::to_string(r.skippedIndexes) + " skipped, " + std::to_string(r.failures) + " failed";
}

} // namespace

class CleanupTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // A subfolder of tmp, so tests can place links and aliases next to it without putting them in
    // the folder being cleaned.
    QString dir;
    const qint64 hour = 3600;
    const qint64 day = 86400;

    void SetUp() override
    {
        dir = tmp.path() + "/Indexes";
        QDir().mkpath(dir);
    }

    // An index of `mainBytes` with optional companions, all aged `age` seconds.
    QString makeIndex(qint64 age, int mainBytes = 100, int walBytes = -1, int shmBytes = -1)
    {
        // The name has to be a UUID for the clean-up to consider the file at all, and a new one
        // per call keeps indexes apart.
        const QString path = dir + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".sqlite";
        EXPECT_TRUE(qvtest::writeFile(path, QByteArray(mainBytes, 'm')));
        // Has to follow the write, which would set the time back to now.
        setAge(path, age);
        // A size of -1 means no companion, while 0 would create an empty one.
        if (walBytes >= 0) {
            EXPECT_TRUE(qvtest::writeFile(path + "-wal", QByteArray(walBytes, 'w')));
            setAge(path + "-wal", age);
        }
        if (shmBytes >= 0) {
            EXPECT_TRUE(qvtest::writeFile(path + "-shm", QByteArray(shmBytes, 's')));
            setAge(path + "-shm", age);
        }
        return path;
    }

    CleanupResult clean(const QSet<QString>& keeping = {}, std::optional<qint64> cutoffSecondsAgo = 300,
                        const QSet<QString>& releasing = {}, const ScanIndexCleanup::Hooks& hooks = {})
    {
        // Stays empty when the caller passes nullopt, which turns the age test off. Otherwise the
        // date is worked out at each call, so ages are measured from the moment of cleaning.
        std::optional<QDateTime> cutoff;
        if (cutoffSecondsAgo) {
            cutoff = QDateTime::currentDateTimeUtc().addSecs(-*cutoffSecondsAgo);
        }
        return ScanIndexCleanup::cleanIndexes(dir, keeping, cutoff, releasing, hooks);
    }
};

TEST_F(CleanupTest, RemovesAnUnusedOldIndexWithItsCompanionsAndKeepsTheRest)
{
    const QString old = makeIndex(8 * day, 100, 30, 7);
    const QString mainOnly = makeIndex(8 * day, 50);
    const QString kept = makeIndex(8 * day);
    // Two minutes old against a cutoff of five, so it is skipped for its age alone.
    const QString young = makeIndex(2 * 60);
    const QString linked = makeIndex(8 * day);
    ASSERT_EQ(::link(nativePath(linked).constData(), nativePath(tmp.path() + "/second-link").constData()), 0);
    // Not candidates, counted nowhere: a non-UUID name and a companion without its main file.
    ASSERT_TRUE(qvtest::writeFile(dir + "/notes.sqlite", "x"));
    setAge(dir + "/notes.sqlite", 8 * day);
    ASSERT_TRUE(qvtest::writeFile(dir + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".sqlite-wal", "x"));

    const CleanupResult result = clean({kept}, 300);
    // The bytes include companions: 100 + 30 + 7 for the first index and 50 for the second make
    // 187. The three skipped are the kept, the young and the linked one.
    EXPECT_EQ(counts(result), "2 removed, 187 bytes, 3 skipped, 0 failed");
    for (const QString& gone : {old, old + "-wal", old + "-shm", mainOnly}) {
        EXPECT_FALSE(QFile::exists(gone)) << gone.toStdString();
    }
    for (const QString& stays : {kept, young, linked, dir + "/notes.sqlite"}) {
        EXPECT_TRUE(QFile::exists(stays)) << stays.toStdString();
    }
}

TEST_F(CleanupTest, AgeRulesAndReleasing)
{
    const QString young = makeIndex(2 * 60);
    const QString youngReleased = makeIndex(2 * 60);
    const QString walTouched = makeIndex(8 * day, 10, 10);
    // The main file is eight days old but its "-wal" only a minute. The newer time must decide,
    // because a recent companion means recent use.
    setAge(walTouched + "-wal", 60);
    const QString old = makeIndex(10 * 60);

    // Releasing waives the age test for one index, which goes along with the ten-minute-old one,
    // 100 bytes apiece. The two left for the next pass hold 100 and 10 + 10 bytes, the 120 it
    // reports.
    EXPECT_EQ(counts(clean({}, 300, {youngReleased})), "2 removed, 200 bytes, 2 skipped, 0 failed");
    EXPECT_TRUE(QFile::exists(young));
    EXPECT_FALSE(QFile::exists(youngReleased));
    EXPECT_TRUE(QFile::exists(walTouched));
    EXPECT_TRUE(QFile::exists(walTouched + "-wal"));
    EXPECT_FALSE(QFile::exists(old));

    // Without a cutoff there is no age test at all.
    EXPECT_EQ(counts(clean({}, std::nullopt)), "2 removed, 120 bytes, 0 skipped, 0 failed");
}

TEST_F(CleanupTest, ReleasingMatchesCaseExactlyWhileKeepingFoldsCase)
{
    const QString young = makeIndex(60);
    const QString old = makeIndex(8 * day);
    // Index names are upper case; a lower-case spelling names another file on Linux.
    const QString youngOtherCase = dir + "/" + young.section('/', -1).toLower();
    const QString oldOtherCase = dir + "/" + old.section('/', -1).toLower();
    // No file has either lower-case name. As a kept path the spelling still protects the old
    // index, but as a released path it leaves the young one under the age test, so both errors
    // fall on the side of not deleting.
    EXPECT_EQ(counts(clean({oldOtherCase}, 300, {youngOtherCase})), "0 removed, 0 bytes, 2 skipped, 0 failed");
    EXPECT_TRUE(QFile::exists(young));
    EXPECT_TRUE(QFile::exists(old));

    // A link elsewhere that points at the young index does not release it.
    const QString alias = tmp.path() + "/alias.sqlite";
    ASSERT_EQ(::symlink(nativePath(young).constData(), nativePath(alias).constData()), 0);
    EXPECT_EQ(counts(clean({old}, 300, {alias})), "0 removed, 0 bytes, 2 skipped, 0 failed");
    EXPECT_TRUE(QFile::exists(young));
    // The exact path does release it, so the spelling and the alias were what failed before.
    EXPECT_EQ(counts(clean({old}, 300, {young})), "1 removed, 100 bytes, 1 skipped, 0 failed");
}

TEST_F(CleanupTest, PathsCompareInResolvedForm)
{
    const QString old = makeIndex(8 * day);
    ASSERT_EQ(::symlink(nativePath(dir).constData(), nativePath(tmp.path() + "/via").constData()), 0);
    // Names the same file through a linked folder. Comparing the raw strings would miss the match
    // and delete an index the caller wants kept.
    const QString throughLink = tmp.path() + "/via/" + old.section('/', -1);
    EXPECT_EQ(counts(clean({throughLink})), "0 removed, 0 bytes, 1 skipped, 0 failed");
    EXPECT_TRUE(QFile::exists(old));
}

TEST_F(CleanupTest, LeasedAndLockedIndexesStay)
{
    const QString leased = makeIndex(8 * day);
    const QString lockedElsewhere = makeIndex(8 * day);
    const QString registeredOnly = makeIndex(8 * day);
    {
        // The leases last until the inner scope closes, so the second clean() after it meets the
        // same files without protection.
        ScanIndex::Lease lease(leased);
        lease.attach();
        ScanIndex::Lease unattached(registeredOnly); // registration alone protects
        // Another process's reader: its own open file description with a shared lock.
        const int fd = ::open(nativePath(lockedElsewhere).constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // flock ties the lock to this open file description, so it conflicts with another open of
        // the file even inside one process. A shared lock stands in the way only of an exclusive
        // one.
        ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
        EXPECT_EQ(counts(clean()), "0 removed, 0 bytes, 3 skipped, 0 failed");
        ::close(fd);
    }
    EXPECT_TRUE(QFile::exists(leased));
    EXPECT_TRUE(QFile::exists(lockedElsewhere));
    // The same three files now go, which shows that only the leases and the lock had kept them.
    EXPECT_EQ(counts(clean()), "3 removed, 300 bytes, 0 skipped, 0 failed");
}

TEST_F(CleanupTest, LinksAndSwappedFilesAreNeverDeleted)
{
    const QString shmLink = makeIndex(8 * day, 10, 5);
    // A companion that is a link leading out of the folder makes the whole index stay, its main
    // file and "-wal" included.
    ASSERT_EQ(::symlink("/etc/hostname", nativePath(shmLink + "-shm").constData()), 0);
    const QString replaced = makeIndex(8 * day);
    const QString swappedForLink = makeIndex(8 * day);
    const QString vanishes = makeIndex(8 * day, 10, 10);
    const QString replacedName = replaced.section('/', -1);
    const QString swappedName = swappedForLink.section('/', -1);
    const QString vanishName = vanishes.section('/', -1);

    ScanIndexCleanup::Hooks hooks;
    // Hooks receive the bare file name, not the path, and run for every index, so each one picks
    // out its own target.
    hooks.beforeInspection = [&](const QString& name) {
        if (name == vanishName) {
            // The main file disappears before it is looked at, leaving its "-wal" behind. That
            // index counts as skipped, together with the linked companion and the replaced file.
            QFile::remove(vanishes);
        }
    };
    hooks.afterInspection = [&](const QString& name) {
        if (name == replacedName) {
            // Same name, same age, another file (made before the old one goes, so
            // its inode differs).
            qvtest::writeFile(replaced + ".new", QByteArray(100, 'n'));
            setAge(replaced + ".new", 8 * day);
            ASSERT_EQ(::rename(nativePath(replaced + ".new").constData(), nativePath(replaced).constData()), 0);
        } else if (name == swappedName) {
            // Moves the inspected file aside and puts a link to it under the old name, so
            // following the link would lead back to the very same file.
            QFile::rename(swappedForLink, swappedForLink + ".moved");
            ASSERT_EQ(::symlink(nativePath(swappedForLink + ".moved").constData(), nativePath(swappedForLink).constData()),
                      0);
        }
    };
    // The link swap fails the open (a failure, retried next pass); the rest are skipped.
    EXPECT_EQ(counts(clean({}, 300, {}, hooks)), "0 removed, 0 bytes, 3 skipped, 1 failed");
    EXPECT_TRUE(QFile::exists(shmLink));
    EXPECT_TRUE(QFile::exists(shmLink + "-wal"));
    EXPECT_TRUE(QFile::exists(replaced));
    EXPECT_TRUE(QFile::exists(swappedForLink + ".moved"));
    EXPECT_TRUE(QFile::exists(vanishes + "-wal")); // nothing of it was deleted
}

TEST_F(CleanupTest, FolderProblems)
{
    // A folder that does not exist gives a result of zeros and no exception.
    EXPECT_EQ(counts(ScanIndexCleanup::cleanIndexes(tmp.path() + "/absent", {}, std::nullopt, {})),
              "0 removed, 0 bytes, 0 skipped, 0 failed");
    // Paths in the keep set may run through a link, but the folder to clean may not: it must be
    // refused before anything in it is touched.
    ASSERT_EQ(::symlink(nativePath(dir).constData(), nativePath(tmp.path() + "/linked").constData()), 0);
    try {
        ScanIndexCleanup::cleanIndexes(tmp.path() + "/linked", {}, std::nullopt, {});
        FAIL() << "a linked folder must not be cleaned";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), FileError::Code::fileReadNoPermission);
    }
}
