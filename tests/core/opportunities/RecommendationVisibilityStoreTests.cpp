// The stored hide and snooze choices: the file's exact form, pruning, the
// read-only and moved-aside states, and private atomic writes.

#include "core/foundation/FileNameCodec.hpp"
#include "core/opportunities/RecommendationVisibilityStore.hpp"
#include "core/platform/VolumeEnumerator.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <sys/stat.h>

using namespace qv;

namespace {

// 2001-01-01 + 100 s, so stored numbers are short and exact.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(978307200 + 100, Qt::UTC);

// Holds one data folder and one adjustable clock for a test. Calling open() again on the same
// fixture gives a second store that reads what the first one saved, which is how the tests imitate
// a restart.
struct StoreFixture {
    QTemporaryDir dir;
    QDateTime now = kStart;
    // The fixture does not create this subfolder, so a test can tell whether opening or saving a
    // store made it.
    QString folder() const { return dir.filePath("data"); }
    QString file() const { return dir.filePath("data/RecommendationPreferences.json"); }
    std::unique_ptr<RecommendationVisibilityStore> open(RecommendationVisibilityStore::Writer write = {},
                                                        RecommendationVisibilityStore::Reader read = {})
    {
        // The clock lambda captures the fixture itself, so assigning to now moves the time for
        // stores that are already open. The fixture must therefore outlive its stores and stay in
        // place.
        return std::make_unique<RecommendationVisibilityStore>(folder(), [this] { return now; }, write, read);
    }
    QByteArray bytes() const
    {
        // A missing file and an empty one both give an empty array; tests that care about the
        // difference check for existence separately.
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The name is the part after the last slash, so "/home/a/p/node_modules" gives "node_modules",
// which later appears as the stored label. The braces fill the fields by position, so a change in
// their order has to be followed here.
QuickWinItem hiddenItem(const QString& path)
{
    return QuickWinItem{path, path.section('/', -1), 10, 10, false, 1, std::nullopt};
}

// Keeps items, paths, size and itemCount in step with each other: two paths give two items, a size
// of 20 and a count of 2.
QuickWin hiddenWin(const QString& rule, const QStringList& paths)
{
    QuickWin w;
    w.id = QUuid::createUuid();
    w.ruleID = rule;
    w.title = rule;
    for (const QString& path : paths) {
        w.items.push_back(hiddenItem(path));
        w.paths << path;
        w.size += 10;
    }
    w.itemCount = paths.size();
    return w;
}

// The file stores ids in upper case and without braces, so the byte comparisons need this same
// form.
QString idText(const RecommendationPreference& p) { return p.id.toString(QUuid::WithoutBraces).toUpper(); }

// The mask drops the file type bits and leaves the permissions. The struct starts zeroed, so a
// failed stat shows as mode 0 and fails the comparison with an expected mode.
mode_t storeFileMode(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(RecommendationVisibilityStore, AHideWritesTheFileExactlyAndPrivately)
{
    StoreFixture f;
    auto store = f.open();
    EXPECT_TRUE(store->preferences().isEmpty());
    EXPECT_FALSE(store->lastError());
    EXPECT_FALSE(store->isReadOnly());
    EXPECT_FALSE(QDir(f.folder()).exists()) << "opening creates nothing";

    ASSERT_TRUE(store->hideItem(hiddenItem("/home/a/p/node_modules"), "node.nodeModules", std::nullopt,
                                RecommendationItemIdentity{QString("0A1B-UUID"), 77, 123456789012ULL}));
    const RecommendationPreference& p = store->preferences().at(0);
    // The exact bytes pin the format: compact JSON, keys in alphabetical order, slashes escaped,
    // and times in seconds since 2001-01-01, so kStart becomes 100. Fields without a value, such
    // as the device and the end here, are left out instead of being written as null.
    EXPECT_EQ(f.bytes(), "{\"preferences\":[{\"created\":100,\"id\":\"" + idText(p).toUtf8() +
                             "\",\"inode\":123456789012,\"label\":\"node_modules\","
                             "\"path\":\"\\/home\\/a\\/p\\/node_modules\",\"ruleID\":\"node.nodeModules\","
                             "\"scope\":\"item\",\"volumeUUID\":\"0A1B-UUID\"}],\"version\":1}");
    // The first save creates both the folder and the file, and both must be open to their owner
    // only.
    EXPECT_EQ(storeFileMode(f.folder()), 0700u);
    EXPECT_EQ(storeFileMode(f.file()), 0600u);

    // Without a volume UUID the device is kept; a snooze records its end.
    f.now = kStart.addSecs(1);
    ASSERT_TRUE(store->hideItem(hiddenItem("/x/y"), "npm.npx", kStart.addSecs(7 * 86400),
                                RecommendationItemIdentity{std::nullopt, -5, 9}));
    const RecommendationPreference& q = store->preferences().at(0);
    // The newer choice stands in front, 101 before 100. Its end is 100 + 7 * 86400 = 604900, and a
    // negative device number is stored as it is.
    EXPECT_TRUE(f.bytes().startsWith("{\"preferences\":[{\"created\":101,\"device\":-5,\"id\":\"" +
                                     idText(q).toUtf8() +
                                     "\",\"inode\":9,\"label\":\"y\",\"path\":\"\\/x\\/y\",\"ruleID\":\"npm.npx\","
                                     "\"scope\":\"item\",\"until\":604900},{\"created\":100,"));

    // The written file reads back as the same list.
    auto again = f.open();
    EXPECT_EQ(again->preferences(), store->preferences());
}

TEST(RecommendationVisibilityStore, ChoicesReplaceTheirOwnKindOnlyAndSnoozesEnd)
{
    StoreFixture f;
    auto store = f.open();
    // Seven choices leave five entries. The snooze replaces the permanent hide of the same rule
    // and path, and the second VOL-1 choice replaces the first. The same path under rule.b, and
    // the same rule on another volume or on no particular volume, count as different choices.
    store->hideItem(hiddenItem("/p/a"), "rule.a", std::nullopt, std::nullopt);
    f.now = f.now.addSecs(1);
    store->hideItem(hiddenItem("/p/a"), "rule.a", f.now.addSecs(30 * 86400), std::nullopt);
    store->hideItem(hiddenItem("/p/a"), "rule.b", std::nullopt, std::nullopt);
    store->hideCategory("rule.a", "A", std::nullopt, std::nullopt);
    store->hideCategory("rule.a", "A", QString("VOL-1"), std::nullopt);
    store->hideCategory("rule.a", "A", QString("VOL-1"), std::nullopt);
    store->hideCategory("rule.a", "A", QString("VOL-2"), std::nullopt);
    // rule.a/path (the newer snooze), rule.b/path, everywhere, VOL-1, VOL-2.
    ASSERT_EQ(store->preferences().size(), 5);
    // Category choices for rule.a carry no path, so testing for a path singles out the item
    // choice.
    const auto snooze = std::find_if(store->preferences().begin(), store->preferences().end(),
                                     [](const auto& p) { return p.ruleID == "rule.a" && p.path; });
    ASSERT_TRUE(snooze->until.has_value());

    // At the end moment the snooze is no longer active, and the next save drops it.
    f.now = *snooze->until;
    // The end is exclusive: a snooze whose end equals the current time has already ended.
    // Filtering for active choices does not touch the stored list, which still has five entries.
    EXPECT_EQ(store->activePreferences().size(), 4);
    EXPECT_EQ(store->preferences().size(), 5);
    ASSERT_TRUE(store->restore(QUuid::createUuid())) << "an unknown id still rewrites the file";
    EXPECT_EQ(store->preferences().size(), 4);
    EXPECT_EQ(f.open()->preferences().size(), 4);

    ASSERT_TRUE(store->restoreAll());
    // Restoring everything writes an empty list and does not delete the file.
    EXPECT_EQ(f.bytes(), "{\"preferences\":[],\"version\":1}");
}

TEST(RecommendationVisibilityStore, KeepsTheNewestFiveHundred)
{
    StoreFixture f;
    auto store = f.open();
    QList<RecommendationPreference> list;
    for (int i = 0; i < 500; ++i) {
        RecommendationPreference p;
        p.id = QUuid::createUuid();
        p.ruleID = "r";
        p.scope = RecommendationPreference::Scope::category;
        // A different volume for each entry keeps them from replacing one another, so only the
        // size limit can remove any.
        p.volumeUUID = QString::number(i);
        // The creation time rises with i, from 1000 down to 501 seconds before kStart, which makes
        // entry 0 the oldest.
        p.created = kStart.addSecs(-1000 + i);
        p.label = "r";
        list.append(p);
    }
    // Exactly 500 entries pass unchanged; the cut starts with the 501st.
    EXPECT_EQ(RecommendationVisibilityStore::pruned(list, kStart).size(), 500);
    store->setPreferences(list);
    // This adds entry 501. The input list ran from oldest to newest, yet the result has the newest
    // in front: "new", then 499 down to 1.
    ASSERT_TRUE(store->hideCategory("r", "r", QString("new"), std::nullopt));
    ASSERT_EQ(store->preferences().size(), 500);
    EXPECT_EQ(store->preferences().front().volumeUUID, QString("new"));
    EXPECT_EQ(store->preferences().back().volumeUUID, QString("1")) << "the oldest one, 0, is dropped";
}

TEST(RecommendationVisibilityStore, ANewerVersionIsShownButNeverWritten)
{
    StoreFixture f;
    // The stored snooze ended at 60 and the clock stands at 100, so the entry can be listed but
    // cannot be active. The extra key would be lost in a rewrite, so the final byte comparison
    // would also catch a save that kept the preferences intact.
    const QByteArray newer =
        "{\"version\":2,\"extra\":true,\"preferences\":[{\"created\":50,\"id\":\"0e1b2c3d-0000-4000-8000-"
        "00000000abcd\",\"label\":\"L\",\"ruleID\":\"r\",\"scope\":\"category\",\"until\":60}]}";
    ASSERT_TRUE(qvtest::writeFile(f.file(), newer));
    auto store = f.open();
    EXPECT_TRUE(store->isReadOnly());
    EXPECT_EQ(store->lastError(), RecommendationVisibilityStore::kNewerVersionMessage);
    ASSERT_EQ(store->preferences().size(), 1) << "kept as stored, the ended snooze included";
    EXPECT_TRUE(store->activePreferences().isEmpty());

    EXPECT_FALSE(store->hideItem(hiddenItem("/a"), "r", std::nullopt, std::nullopt));
    // The first refused change replaces the message about the newer version with the one about
    // being read-only.
    EXPECT_EQ(store->lastError(), RecommendationVisibilityStore::kReadOnlyMessage);
    EXPECT_FALSE(store->hideCategory("r", "r", std::nullopt, std::nullopt));
    EXPECT_FALSE(store->restore(store->preferences().front().id));
    EXPECT_FALSE(store->restoreAll());
    EXPECT_EQ(f.bytes(), newer);
}

TEST(RecommendationVisibilityStore, AFileThatCannotBeOpenedStaysUntouched)
{
    StoreFixture f;
    const QByteArray kept = "{\"preferences\":[],\"version\":1}";
    ASSERT_TRUE(qvtest::writeFile(f.file(), kept));
    // CI runs as root, where a mode cannot deny a read: inject the failure.
    auto store = f.open({}, [](const QString&) { return RecommendationVisibilityStore::FileRead{{}, EACCES}; });
    // An error other than a missing file leaves the contents unknown, so the store must refuse to
    // write; saving an empty list would destroy choices it never saw.
    EXPECT_TRUE(store->isReadOnly());
    EXPECT_EQ(store->lastError(), RecommendationVisibilityStore::kNotOpenedMessage);
    EXPECT_FALSE(store->hideItem(hiddenItem("/a"), "r", std::nullopt, std::nullopt));
    EXPECT_EQ(f.bytes(), kept);

    // A missing file is simply empty and writable.
    auto missing = f.open({}, [](const QString&) { return RecommendationVisibilityStore::FileRead{{}, ENOENT}; });
    // The file from above is still on disk, so the reader's ENOENT alone decides this result. It
    // is the normal state at a first start and must not block saving.
    EXPECT_FALSE(missing->isReadOnly());
    EXPECT_FALSE(missing->lastError());
}

TEST(RecommendationVisibilityStore, UnreadableContentIsMovedAside)
{
    // The object is left open without its closing brace, so each case can append its own scope and
    // further fields.
    const QByteArray good = "{\"created\":1,\"id\":\"0E1B2C3D-0000-4000-8000-00000000ABCD\",\"label\":\"L\","
                            "\"ruleID\":\"r\"";
    // Each body breaks a single rule, and one bad entry is enough to reject the whole file. The
    // largest inode is 18446744073709551615, so the value in the case past 64 bits is one too
    // high.
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"not JSON", "{"},
        {"no version", "{\"preferences\":[]}"},
        {"no preferences", "{\"version\":1}"},
        {"unknown scope", "{\"version\":1,\"preferences\":[" + good + ",\"scope\":\"volume\"}]}"},
        {"malformed id", "{\"version\":1,\"preferences\":[{\"created\":1,\"id\":\"nope\",\"label\":\"L\",\"ruleID\":"
                         "\"r\",\"scope\":\"item\"}]}"},
        {"wrong type", "{\"version\":1,\"preferences\":[" + good + ",\"scope\":\"item\",\"inode\":\"7\"}]}"},
        {"negative inode", "{\"version\":1,\"preferences\":[" + good + ",\"scope\":\"item\",\"inode\":-1}]}"},
        {"inode past 64 bits",
         "{\"version\":1,\"preferences\":[" + good + ",\"scope\":\"item\",\"inode\":18446744073709551616}]}"},
        {"fractional inode", "{\"version\":1,\"preferences\":[" + good + ",\"scope\":\"item\",\"inode\":7.5}]}"},
    };
    for (const auto& c : cases) {
        // Each case needs its own folder: the clock is the same every time, so the moved files
        // would otherwise all get the same name.
        StoreFixture f;
        ASSERT_TRUE(qvtest::writeFile(f.file(), c.body));
        auto store = f.open();
        EXPECT_FALSE(store->isReadOnly()) << c.what;
        EXPECT_TRUE(store->preferences().isEmpty()) << c.what;
        EXPECT_EQ(store->lastError(), RecommendationVisibilityStore::kUnreadableMessage) << c.what;
        EXPECT_FALSE(QFile::exists(f.file())) << c.what;
        // The number in the name is the store's clock in Unix seconds: 978307200 + 100.
        QFile aside(f.dir.filePath("data/RecommendationPreferences.corrupt-978307300.json"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << c.what;
        EXPECT_EQ(aside.readAll(), c.body) << c.what;
        // After the move the store is writable again, and a successful save clears the message.
        ASSERT_TRUE(store->hideCategory("r", "r", std::nullopt, std::nullopt)) << c.what;
        // The new entry has a random id, so only the fixed end of the file can be compared.
        EXPECT_TRUE(f.bytes().endsWith(",\"version\":1}")) << c.what;
        EXPECT_FALSE(store->lastError()) << c.what;
    }

    // Version 0, unknown keys and nulls load; the unknown keys go at the next save.
    StoreFixture f;
    ASSERT_TRUE(qvtest::writeFile(
        f.file(), "{\"version\":0,\"x\":1,\"preferences\":[" + good + ",\"scope\":\"item\",\"path\":null,\"y\":2}]}"));
    auto store = f.open();
    ASSERT_EQ(store->preferences().size(), 1);
    // A null in the file reads the same as a key that is absent.
    EXPECT_FALSE(store->preferences().front().path);
    ASSERT_TRUE(store->hideCategory("s", "s", std::nullopt, std::nullopt));
    EXPECT_FALSE(f.bytes().contains("\"y\""));
}

// Inodes use the whole unsigned 64-bit range and names are bytes; the store
// reads back exactly what it wrote instead of taking it for a damaged file.
TEST(RecommendationVisibilityStore, InodesOfTheWholeUnsignedRangeAndNameBytesReadBackExactly)
{
    StoreFixture f;
    // The bytes 0xff and 0xfe never occur in valid UTF-8, so an ordinary text conversion would
    // lose them.
    const QByteArray name = "/v/top-\xff\xfe";
    const quint64 top = std::numeric_limits<quint64>::max();
    // 2^63 is one more than a signed 64-bit number can hold. The top value, 2^64 - 1, would also
    // be rounded if it passed through a double, which has 53 bits of precision.
    const quint64 half = quint64(1) << 63;
    {
        // The inner block destroys this store before the next one opens, so the values checked
        // below come from the file.
        auto store = f.open();
        ASSERT_TRUE(store->hideItem(hiddenItem(FileNameCodec::decode(name)), "r.top", std::nullopt,
                                    RecommendationItemIdentity{QString("VOL"), 1, top}));
        f.now = kStart.addSecs(1);
        ASSERT_TRUE(store->hideItem(hiddenItem("/v/half"), "r.half", std::nullopt,
                                    RecommendationItemIdentity{std::nullopt, 2, half}));
    }
    EXPECT_TRUE(f.bytes().contains("\"inode\":18446744073709551615,"));
    EXPECT_TRUE(f.bytes().contains("\"inode\":9223372036854775808,"));

    auto reopened = f.open();
    EXPECT_FALSE(reopened->lastError());
    EXPECT_FALSE(reopened->isReadOnly());
    ASSERT_EQ(reopened->preferences().size(), 2);
    // The entry for half was made one second later, so it comes first.
    EXPECT_EQ(reopened->preferences().at(0).inode, half);
    EXPECT_EQ(reopened->preferences().at(0).device, 2);
    EXPECT_EQ(reopened->preferences().at(1).inode, top);
    EXPECT_EQ(FileNameCodec::encode(reopened->preferences().at(1).path.value_or(QString())), name);
    EXPECT_EQ(QDir(f.folder()).entryList(QDir::Files), QStringList{"RecommendationPreferences.json"})
        << "nothing moved aside";
}

TEST(RecommendationVisibilityStore, AFailedSaveKeepsTheListAndSaysSo)
{
    StoreFixture f;
    bool fail = true;
    // The writer reports failure by returning false and filling in the error text. It captures the
    // flag by reference, so the same store can fail first and succeed later.
    auto store = f.open([&](const QByteArray& data, const QString& path, QString* error) {
        if (fail) {
            *error = "Disk full.";
            return false;
        }
        return RecommendationVisibilityStore::atomicPrivateWrite(data, path, error);
    });
    EXPECT_FALSE(store->hideItem(hiddenItem("/a"), "r", std::nullopt, std::nullopt));
    // The change must not stay in memory when it could not be saved; otherwise the list would show
    // a choice that is gone after a restart.
    EXPECT_TRUE(store->preferences().isEmpty());
    EXPECT_EQ(store->lastError(), RecommendationVisibilityStore::kSaveFailedPrefix + "Disk full.");
    fail = false;
    EXPECT_TRUE(store->hideItem(hiddenItem("/a"), "r", std::nullopt, std::nullopt));
    // The next successful save removes the old failure message.
    EXPECT_FALSE(store->lastError());
}

TEST(RecommendationVisibilityStore, IgnoringOnOneVolumeHidesItemsOnThatVolumeOnly)
{
    StoreFixture f;
    auto store = f.open();
    // One opportunity spans two volumes, so it has to be split: neither hiding it whole nor
    // showing it whole would be right.
    const QuickWin cache = hiddenWin("gradle.caches", {"/home/a/.gradle/caches", "/media/usb/home/a/.gradle/caches"});
    ASSERT_TRUE(store->hideCategory("gradle.caches", "Gradle cache", QString("VOL-HOME"), std::nullopt));
    // The identities come from this function and not from the disk, so the paths need not exist.
    const auto identity = [](const QString& path) -> std::optional<RecommendationItemIdentity> {
        if (path.startsWith("/media/usb")) {
            return RecommendationItemIdentity{QString("VOL-USB"), 2, 1};
        }
        return RecommendationItemIdentity{QString("VOL-HOME"), 1, 1};
    };
    const auto split = RecommendationVisibility::apply({cache}, store->activePreferences(), f.now, identity);
    ASSERT_EQ(split.hidden.size(), 1u);
    EXPECT_EQ(split.hidden[0].item.path, "/home/a/.gradle/caches");
    ASSERT_EQ(split.visible.size(), 1u);
    // The visible part keeps only the path that was not hidden, so the ignored one cannot come
    // back through it.
    EXPECT_EQ(split.visible[0].paths, QStringList{"/media/usb/home/a/.gradle/caches"});
}

TEST(RecommendationVisibilityStore, TheIdentityOfARealItemNamesItsVolume)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("item");
    ASSERT_TRUE(qvtest::writeFile(path, "x"));
    const auto identity = RecommendationItemIdentity::read(path);
    ASSERT_TRUE(identity);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(identity->inode, quint64(st.st_ino));
    // The expected volume is looked up through the mount table, because it depends on the machine
    // that runs the test.
    const auto mount = VolumeEnumerator::mountContaining(path, VolumeEnumerator::allMounts());
    ASSERT_TRUE(mount);
    const QString system = VolumeEnumerator::fileSystemIdentity(*mount);
    // A file system known only by its device has no UUID, and the identity must then leave the
    // field empty instead of inventing one.
    if (system.startsWith("dev:")) {
        EXPECT_FALSE(identity->volumeUUID);
    } else {
        ASSERT_TRUE(identity->volumeUUID);
        // Only the end is compared, since the file system identity may carry a prefix in front of
        // the UUID.
        EXPECT_TRUE(system.endsWith(*identity->volumeUUID));
    }
    EXPECT_FALSE(RecommendationItemIdentity::read(dir.filePath("missing")));
}
