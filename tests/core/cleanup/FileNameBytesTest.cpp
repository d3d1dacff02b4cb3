// Names that are not valid UTF-8 keep their exact bytes from the disk
// through the scan index, staging and the Trash.

#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/ScanIndexReaders.hpp"

#include "CleanupTestSupport.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

// Creates the file through POSIX calls, because the name is raw bytes that a QString passed to
// QFile could not carry. O_EXCL makes it fail if the name is already taken, and a short write
// counts as failure too.
bool makeRawFile(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}

// Does what exists() does, but takes the bytes as they are: exists() goes through
// QFile::encodeName, which does not know the codec's escapes.
bool rawExists(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

TEST(FileNameCodec, BytesRoundTripAndValidTextIsUnchanged)
{
    const std::vector<QByteArray> names{
        "plain.txt",
        "caf\xc3\xa9.txt",                 // valid UTF-8
        "bad-\xff.bin",                    // a lone byte that starts nothing
        "bad-\xfe.bin",
        "cut-\xe2\x82.txt",                // a sequence cut short
        "over-\xc0\xaf.txt",               // an overlong form
        "surrogate-\xed\xb2\x80.txt",      // UTF-8 of a surrogate, never valid
        "mixed-\xe2\x82\xac-\x80\x81-\xf0\x9f\x98\x80",
        "\xf4\x90\x80\x80-above-max",
        "linear-b-\xf0\x90\x82\x80",          // U+10080: its low surrogate is U+DC80
        "\xf0\x90\x82\x80\x80",               // the same, then a stray byte
    };
    // Two names that decode to the same text would leave this set smaller than the list.
    QSet<QString> decoded;
    for (const QByteArray& bytes : names) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        const QString text = FileNameCodec::decode(bytes);
        EXPECT_EQ(FileNameCodec::encode(text), bytes);
        // U+10080 is stored as the pair D800 DC80, and DC80 is also the escape for byte 80. A low
        // surrogate therefore counts as an escape only when no high surrogate comes before it: F0
        // 90 82 80 has none, while the same bytes followed by a stray 80 decode to D800 DC80 DC80,
        // where the last unit is one.
        EXPECT_EQ(FileNameCodec::hasEscapes(text), !bytes.isValidUtf8() || bytes.contains("\xed\xb2\x80"));
        if (bytes.isValidUtf8()) {
            EXPECT_EQ(text, QString::fromUtf8(bytes));
        }
        decoded.insert(text);
    }
    EXPECT_EQ(decoded.size(), qsizetype(names.size())) << "names that differ in bytes stay apart";
    // An invalid byte becomes the lone surrogate U+DC00 plus its value, here DC00 + FF = DCFF.
    // displayable then shows U+FFFD, which drops the byte's value, so its result must not be used
    // as a path.
    EXPECT_EQ(FileNameCodec::decode(QByteArray("bad-\xff.bin")), QString("bad-") + QChar(0xDCFF) + ".bin");
    EXPECT_EQ(FileNameCodec::displayable(FileNameCodec::decode(QByteArray("a\xff"))), QString("a") + QChar(0xFFFD));
    // Case-insensitive comparisons keep names that differ in bytes apart.
    const QString upperFF = FileNameCodec::decode(QByteArray("/Data/A-\xff"));
    const QString upperFE = FileNameCodec::decode(QByteArray("/Data/A-\xfe"));
    // Letters are lowered, D to d and A to a, while the escape for byte FF stays as it is.
    EXPECT_EQ(FileNameCodec::encode(FileNameCodec::lowered(upperFF)), QByteArray("/data/a-\xff"));
    EXPECT_NE(FileNameCodec::lowered(upperFF), FileNameCodec::lowered(upperFE));

    // A JSON file holding such a path writes the escape "\udcNN" and reads it back.
    const QString path = FileNameCodec::decode(QByteArray("/data/bad-\xff.bin"));
    const QByteArray json = QJsonDocument(QJsonObject{{"path", path}}).toJson(QJsonDocument::Compact);
    // Lowered before the search because hex digits in a JSON escape may be in either case.
    EXPECT_TRUE(json.toLower().contains("bad-\\udcff.bin")) << json.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(json).object().value("path").toString(), path);
}

// A name as drawn: one line whatever it holds, each mark standing for one
// character, the rest untouched; the name it came from is not changed.
TEST(FileNameCodec, DisplayableDrawsANameOnOneLineWithAMarkForEachControlCharacter)
{
    const QString lineBreak = QString(QChar(0x23CE));
    const QString tab = QString(QChar(0x21E5));
    const QString other = QString(QChar(0xFFFD));
    // CR and LF get a mark each, so the pair shows two. HTML characters are left as they are, so a
    // caller that shows rich text has to escape them.
    const struct {
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"line\nbreak.txt", "line" + lineBreak + "break.txt"},
        {"crlf\r\n.txt", "crlf" + lineBreak + lineBreak + ".txt"},
        {"tab\tname", "tab" + tab + "name"},
        {"bell\x07-esc\x1b-del\x7f", "bell" + other + "-esc" + other + "-del" + other},
        {"next-line\xc2\x85", "next-line" + lineBreak},                  // U+0085
        {"sep\xe2\x80\xa8par\xe2\x80\xa9", "sep" + lineBreak + "par" + lineBreak}, // U+2028, U+2029
        {"bad-\xff\n", "bad-" + other + lineBreak},
        {"caf\xc3\xa9 \xf0\x9f\x93\x81", QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x93\x81")},
        {"linear-b-\xf0\x90\x82\x80", QString::fromUtf8("linear-b-\xf0\x90\x82\x80")}, // a pair ending in U+DC80
        {"<b>x</b> & y", "<b>x</b> & y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const QString name = FileNameCodec::decode(c.bytes);
        const QString shown = FileNameCodec::displayable(name);
        EXPECT_EQ(shown, c.shown);
        // Sizes are in UTF-16 units, so a position in the shown text is the same position in the
        // name: the folder emoji takes two units in both.
        EXPECT_EQ(shown.size(), name.size());
        EXPECT_EQ(FileNameCodec::encode(name), c.bytes);
    }
}

// Follows two files whose names differ in one invalid byte, FF against FE. If a step replaced that
// byte with U+FFFD, the two would become one name, and the counts and sets of two below would
// fail.
TEST(FileNameBytes, ScannedStagedAndTrashedWithTheirExactBytes)
{
    qvtest::ScopedHome home; // a Trash of its own: it counts what lands there
    ASSERT_TRUE(home.isValid());
    QTemporaryDir work(QDir::homePath() + "/bytes-XXXXXX");
    // Canonical, so that paths reported by the scan can be compared byte for byte with those built
    // here, even if the home folder is reached through a link.
    const QString root = QDir(work.path()).canonicalPath() + "/folder";
    ASSERT_TRUE(QDir().mkpath(root));
    const QByteArray rawRoot = FileNameCodec::encode(root);
    const QByteArray first = rawRoot + "/bad-\xff.bin";
    const QByteArray second = rawRoot + "/bad-\xfe.bin";
    ASSERT_TRUE(makeRawFile(first, QByteArray(3000, 'a')));
    ASSERT_TRUE(makeRawFile(second, QByteArray(5000, 'b')));

    DiskScanner scanner;
    const QString indexes = work.path() + "/Indexes";
    const ScanResult result = scanner.scan(root, ScanConfiguration::defaults(), [&](const QString& scanned) {
        // The capacity figures are fixed, so the index does not depend on how full the test
        // machine's disk is.
        return std::make_unique<ScanIndex>(scanned, indexes, ScanIndex::BeforeRecord{}, ScanIndex::StorageLimits{},
                                           [](const QString&) { return VolumeCapacity(1LL << 41, 1LL << 40, 1LL << 40); });
    });
    EXPECT_EQ(result.filesWalked, 2);
    ASSERT_TRUE(result.indexPath);

    // Two rows whose paths are the exact bytes, read back the same way.
    {
        SQLiteDatabase db(*result.indexPath, true, true);
        auto st = db.prepare("SELECT count(*), sum(allocated) FROM entries WHERE parent = ?");
        st.bind({SQLiteValue(root)});
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.int64(0), 2);
        EXPECT_EQ(st.int64(1), result.root->allocatedSize) << "the root's totals equal its rows";
    }
    const std::vector<DiskNodePtr> rows = ScanIndexReaders::children(*result.indexPath, root, 10, 0);
    ASSERT_EQ(rows.size(), 2u);
    // A set of bytes, because the order of the rows does not matter here.
    QSet<QByteArray> paths;
    for (const DiskNodePtr& row : rows) {
        paths.insert(FileNameCodec::encode(row->path));
        EXPECT_TRUE(rawExists(FileNameCodec::encode(row->path)));
    }
    EXPECT_EQ(paths, (QSet<QByteArray>{first, second}));

    // Each is staged and moved to the Trash; its .trashinfo names the bytes.
    CleanupQueue::Dependencies d;
    // Makes trashAll finish before it returns; the checks for the vanished files follow directly.
    d.synchronous = true;
    CleanupQueue queue(work.path() + "/data/CleanupHistory", d);
    for (const DiskNodePtr& row : rows) {
        ASSERT_TRUE(queue.stage(CleanupItem::make(row->path, row->name, row->allocatedSize, CleanupItem::Kind::file,
                                                  "Staged in a test")))
            << queue.lastError().value_or("").toStdString();
    }
    // trashAll gives back something false when the run is accepted, so false is the good result
    // here.
    ASSERT_FALSE(queue.trashAll(queue.items())) << "the run starts";
    EXPECT_FALSE(rawExists(first));
    EXPECT_FALSE(rawExists(second));
    const QString info = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/info";
    QSet<QByteArray> infoPaths;
    // Listed with readdir: Qt cannot name "bad-\xff.bin.trashinfo" either.
    const QByteArray infoDir = FileNameCodec::encode(info);
    DIR* dir = ::opendir(infoDir.constData());
    ASSERT_NE(dir, nullptr);
    std::vector<QByteArray> infoFiles;
    while (const dirent* entry = ::readdir(dir)) {
        // Copied at once, since the next readdir may overwrite the entry.
        const QByteArray name(entry->d_name);
        if (name.endsWith(".trashinfo")) {
            infoFiles.push_back(infoDir + "/" + name);
        }
    }
    ::closedir(dir);
    EXPECT_EQ(infoFiles.size(), 2u);
    for (const QByteArray& path : infoFiles) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << path.toStdString();
        QByteArray content;
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            content.append(buffer, n);
        }
        ::close(fd);
        for (const QByteArray& line : content.split('\n')) {
            if (line.startsWith("Path=")) {
                infoPaths.insert(line.mid(5));
            }
        }
    }
    // The Trash format percent-encodes the path, so byte FF is written as %FF; "/" is excluded
    // from the encoding because separators stay plain.
    EXPECT_TRUE(infoPaths.contains(rawRoot.toPercentEncoding("/") + "/bad-%FF.bin"));
    EXPECT_TRUE(infoPaths.contains(rawRoot.toPercentEncoding("/") + "/bad-%FE.bin"));

    // After a restart the receipts name the same bytes, and where they went.
    {
        CleanupQueue::Dependencies again;
        again.synchronous = true;
        CleanupQueue reopened(work.path() + "/data/CleanupHistory", again);
        // The wait allows for receipts that arrive after the constructor has returned.
        ASSERT_TRUE(qvtest::waitUntil([&] { return reopened.receipts().size() >= 2; }));
        QSet<QByteArray> sources;
        for (const CleanupReceipt& receipt : reopened.receipts()) {
            if (receipt.status == "moved") {
                sources.insert(FileNameCodec::encode(receipt.source));
                ASSERT_TRUE(receipt.destination);
                EXPECT_TRUE(rawExists(FileNameCodec::encode(*receipt.destination)))
                    << "the receipt points at the item in the Trash";
            }
        }
        EXPECT_EQ(sources, (QSet<QByteArray>{first, second}));
    }

    // Qt's own folder removal cannot name these files: the test removes them.
    const QByteArray files = FileNameCodec::encode(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files");
    // The Trash is fresh, so neither name collided and got a new one; unlink succeeds only if the
    // file is there under the same bytes.
    for (const QByteArray& name : {QByteArray("bad-\xff.bin"), QByteArray("bad-\xfe.bin")}) {
        EXPECT_EQ(::unlink((files + "/" + name).constData()), 0) << "moved into the Trash under its own bytes";
    }
    for (const QByteArray& path : infoFiles) {
        ::unlink(path.constData());
    }
}
