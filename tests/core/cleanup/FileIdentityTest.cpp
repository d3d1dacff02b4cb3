/*
 * Checks that an identity taken from a path notices a change to the file, its folder or its kind,
 * and that it survives JSON. The tests make real files in a temporary folder, read an identity,
 * change something with a Qt or POSIX call, then read again and compare. Reads look at the item
 * itself and not through a link, so the helper that moves a timestamp does not follow one either.
 * The last test builds cleanup items on top of this, where a path that cannot be read leaves the
 * identity empty.
 */
#include "core/cleanup/CleanupItem.hpp"
#include "core/cleanup/CleanupPolicyError.hpp"
#include "core/cleanup/FileIdentity.hpp"

#include "CleanupTestSupport.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

// Waits until the file clock has moved on, so a rewrite gets a new mtime even
// on file systems with coarse timestamps.
void touchLater(const QString& path)
{
    struct stat before {};
    ::lstat(enc(path).constData(), &before);
    // Nothing sleeps here: the modification time is set to five seconds past its present value,
    // and UTIME_OMIT leaves the access time alone. AT_SYMLINK_NOFOLLOW makes it act on a link
    // itself.
    struct timespec times[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec + 5, before.st_mtim.tv_nsec}};
    ::utimensat(AT_FDCWD, enc(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

class FileIdentityTest : public ::testing::Test {
protected:
    QTemporaryDir dir{QDir::homePath() + "/identity-XXXXXX"};
    QString path(const QString& name) const { return dir.path() + "/" + name; }
};

} // namespace

TEST_F(FileIdentityTest, TwoReadsOfAnUntouchedFileAreEqual)
{
    ASSERT_TRUE(qvtest::writeFile(path("a.txt"), "hello"));
    const FileIdentity a = FileIdentity::read(path("a.txt"));
    const FileIdentity b = FileIdentity::read(path("a.txt"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(a.size, 5);
    EXPECT_TRUE(a.isRegularFile());
    struct stat parent {};
    ASSERT_EQ(::stat(enc(dir.path()).constData(), &parent), 0);
    // The parent is recorded by inode, so it can be compared with what stat reports for the
    // temporary folder.
    EXPECT_EQ(a.parentInode, quint64(parent.st_ino));
}

TEST_F(FileIdentityTest, EveryKindOfChangeGivesAnUnequalIdentity)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
    };
    const Case cases[] = {
        {"append one byte",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("!");
         }},
        {"change permissions", [](const QString& p) { ::chmod(enc(p).constData(), 0600); }},
        {"only the modification time", [](const QString& p) { touchLater(p); }},
        {"replace with a copy of the same content",
         [](const QString& p) {
             // After the rename the copy has the same name, bytes and size, but it is another file
             // with its own inode.
             ASSERT_TRUE(QFile::copy(p, p + ".copy"));
             ASSERT_EQ(::rename(enc(p + ".copy").constData(), enc(p).constData()), 0);
         }},
        {"swap for a symbolic link",
         [](const QString& p) {
             // The link leads to the very file that was read before, so a read that followed it
             // would find the same inode, size and content.
             ASSERT_EQ(::rename(enc(p).constData(), enc(p + ".real").constData()), 0);
             ASSERT_EQ(::symlink(enc(p + ".real").constData(), enc(p).constData()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString("f-%1").arg(&c - cases));
        // The mode is set to 0644 after the write, so the change to 0600 is a real one whatever
        // the umask.
        ASSERT_TRUE(qvtest::writeFile(p, "content"));
        ::chmod(enc(p).constData(), 0644);
        const FileIdentity before = FileIdentity::read(p);
        c.change(p);
        EXPECT_NE(FileIdentity::read(p), before);
    }
}

TEST_F(FileIdentityTest, MovingToAnotherFolderChangesTheParent)
{
    ASSERT_TRUE(qvtest::writeFile(path("one/x"), "x"));
    QDir().mkpath(path("two"));
    const FileIdentity before = FileIdentity::read(path("one/x"));
    // A rename within one file system keeps the inode, so the inode alone cannot tell the two
    // places apart.
    ASSERT_EQ(::rename(enc(path("one/x")).constData(), enc(path("two/x")).constData()), 0);
    const FileIdentity after = FileIdentity::read(path("two/x"));
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_NE(after.parentInode, before.parentInode);
    EXPECT_NE(after, before);
}

TEST_F(FileIdentityTest, ALinkIsItsOwnIdentity)
{
    ASSERT_TRUE(qvtest::writeFile(path("target"), "t"));
    ASSERT_EQ(::symlink(enc(path("target")).constData(), enc(path("link")).constData()), 0);
    const FileIdentity link = FileIdentity::read(path("link"));
    EXPECT_TRUE(S_ISLNK(link.mode));
    // POSIX path lookup follows a link when a slash comes after it, even for lstat, so read has to
    // drop the slash first.
    EXPECT_EQ(FileIdentity::read(path("link/")), link) << "a trailing slash must not follow the link";
    touchLater(path("target"));
    ASSERT_TRUE(qvtest::writeFile(path("target"), "changed content"));
    EXPECT_EQ(FileIdentity::read(path("link")), link);
}

TEST_F(FileIdentityTest, MissingOrUnusablePathsAreUnavailable)
{
    // The paths ending in "." and ".." name folders that exist, and so does "/": they are refused
    // for their form, not because they are absent.
    const QString cases[] = {path("missing"), path("missing/child"), "relative/path", "/", path("."),
                             path("..")};
    for (const QString& p : cases) {
        SCOPED_TRACE(p.toStdString());
        try {
            FileIdentity::read(p);
            ADD_FAILURE() << "read succeeded";
        } catch (const CleanupPolicyError& e) {
            EXPECT_EQ(e.kind(), CleanupPolicyError::Kind::unavailable);
            EXPECT_STREQ(e.what(), "The item cannot be verified. It may be missing or inaccessible.");
        }
    }
}

TEST_F(FileIdentityTest, JsonRoundTripAndStrictDecoding)
{
    ASSERT_TRUE(qvtest::writeFile(path("j"), "json"));
    const FileIdentity id = FileIdentity::read(path("j"));
    const QByteArray bytes = QJsonDocument(id.toJson()).toJson(QJsonDocument::Compact);
    const QJsonObject decoded = QJsonDocument::fromJson(bytes).object();
    // A new field in the JSON changes this count, so it has to be updated together with toJson.
    EXPECT_EQ(decoded.size(), 10);
    ASSERT_TRUE(FileIdentity::fromJson(decoded).has_value());
    EXPECT_EQ(*FileIdentity::fromJson(decoded), id);

    QJsonObject extra = decoded;
    extra.insert("other", "ignored");
    EXPECT_EQ(FileIdentity::fromJson(extra), id);

    for (const QString& key : decoded.keys()) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject missing = decoded;
        missing.remove(key);
        EXPECT_FALSE(FileIdentity::fromJson(missing).has_value());
        QJsonObject wrongType = decoded;
        // The text "12" must not be converted to a number, and 1.5 below must not be rounded, for
        // any of the ten keys.
        wrongType.insert(key, "12");
        EXPECT_FALSE(FileIdentity::fromJson(wrongType).has_value());
        QJsonObject fraction = decoded;
        fraction.insert(key, 1.5);
        EXPECT_FALSE(FileIdentity::fromJson(fraction).has_value());
    }
    QJsonObject negativeInode = decoded;
    // Cast to an unsigned 64-bit value, -1 would turn into 18446744073709551615 and pass as an
    // inode.
    negativeInode.insert("inode", -1);
    EXPECT_FALSE(FileIdentity::fromJson(negativeInode).has_value());
    QJsonObject bigMode = decoded;
    // 70000 is above 65535, the largest 16-bit value; cut to 16 bits it would become 4464 and look
    // like a mode.
    bigMode.insert("mode", 70000);
    EXPECT_FALSE(FileIdentity::fromJson(bigMode).has_value());
}

TEST(CleanupItemTest, RawValuesAndMake)
{
    const std::pair<CleanupItem::Kind, const char*> kinds[] = {
        {CleanupItem::Kind::file, "file"},           {CleanupItem::Kind::folder, "folder"},
        {CleanupItem::Kind::application, "application"}, {CleanupItem::Kind::leftover, "leftover"},
        {CleanupItem::Kind::duplicate, "duplicate"}, {CleanupItem::Kind::quickWin, "quickWin"}};
    for (const auto& [kind, raw] : kinds) {
        EXPECT_EQ(CleanupItem::rawValue(kind), raw);
        EXPECT_EQ(CleanupItem::kindFromRawValue(raw), kind);
    }
    EXPECT_FALSE(CleanupItem::kindFromRawValue("File").has_value());
    EXPECT_EQ(cleanupConsequenceFromRawValue("uniqueArtifact"), CleanupConsequence::uniqueArtifact);
    EXPECT_FALSE(cleanupConsequenceFromRawValue("other").has_value());

    QTemporaryDir dir(QDir::homePath() + "/item-XXXXXX");
    ASSERT_TRUE(qvtest::writeFile(dir.path() + "/keep.jpg", "x"));
    ASSERT_TRUE(qvtest::writeFile(dir.path() + "/copy.jpg", "x"));
    // make reads the identity of the item and, given a retained path, that of the copy to keep as
    // well.
    const CleanupItem item = CleanupItem::make(dir.path() + "/copy.jpg", "copy.jpg", 10,
                                               CleanupItem::Kind::duplicate, "Duplicate", std::nullopt,
                                               dir.path() + "/keep.jpg");
    EXPECT_FALSE(item.id.isNull());
    ASSERT_TRUE(item.identity.has_value());
    ASSERT_TRUE(item.retainedIdentity.has_value());
    EXPECT_NE(*item.identity, *item.retainedIdentity);
    // read throws for a missing path, but make still returns an item, with no identity in it.
    const CleanupItem missing = CleanupItem::make(dir.path() + "/none", "none", 0, CleanupItem::Kind::file, "r");
    EXPECT_FALSE(missing.identity.has_value());

    CleanupItem other = item;
    EXPECT_EQ(other, item);
    other.reason = "Duplicate ";
    EXPECT_NE(other, item);
}
