// Which copy of a duplicate group stays, and what moving the others frees:
// nothing in a Trash is a member, the keeper is the first copy that exists
// outside every Trash and passes the cleanup policy (none: nothing is
// staged, and the refusal says why), it must still do so when another copy
// is staged, and a name of a file that keeps another name frees nothing
// until its last name goes.

#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/RuntimePaths.hpp"
#include "core/opportunities/DuplicateFinder.hpp"
#include "core/opportunities/OpportunityReaders.hpp"
#include "core/scan/DiskScanner.hpp"

#include "ModelFixture.hpp"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// Compared word for word with what the queue reports. A refusal is expected as the copy's file
// name, a colon and this text, as the .ssh/key.bak case below spells out.
const QString kProtectedCopy = "This location is protected. Choose individual personal files instead.";

// "$DATA" is $XDG_DATA_HOME; other paths are below the home folder.
QString place(const QString& relative)
{
    // Read on each call, so the result follows the HOME and XDG settings in force at that moment.
    const QString home = QDir::homePath();
    // mid(5) drops "$DATA" but keeps the slash after it: "$DATA/Trash/files" becomes the data
    // folder followed by "/Trash/files".
    return relative.startsWith("$DATA/") ? RuntimePaths::xdgDataHome(home) + relative.mid(5)
                                         : home + "/" + relative;
}

// One attempt to stage a copy. The attempts of a case run in order on one model, so what an
// earlier one staged is still in the queue when the next is judged.
struct Staging {
    const char* copy;
    QString refusal;  // "" when accepted
    // Counts over the whole queue, not over this step. In the b.mkv case the first name gives 0
    // and the second gives 1, because both names of that file are staged by then.
    int stagedFrees;  // copies the group's staged names free once this one is staged
};

// A row holds the files to create, the group the search should find and the result of staging its
// copies. Paths are written as place() takes them.
struct KeepingCase {
    const char* name;
    // Files with the case's content; "name=>target" makes name a hard link of target.
    QStringList files;
    // Runs once the search has ended and before any expectation is checked, to change the disk
    // behind a finished group. Left empty when nothing changes.
    std::function<void()> afterSearch;
    // Listed in path order, not in the order of files: "music/old/song.flac" comes before
    // "music/song.flac", and "report-link.pdf" before "report.pdf" because '-' sorts before '.'.
    QStringList members; // the group, in order; empty: no group
    // An empty string means that no copy qualifies. The group is still expected to be found, as
    // the .ssh and .gnupg case shows.
    const char* keeper;
    int freedCopies; // bytes the group frees, in copies
    std::vector<Staging> staging;
};

} // namespace

// Each case writes its files, gives the model a flat tree of them, runs the duplicate search and
// then checks members, keeper, freed bytes and staging in turn. A failed ASSERT leaves the whole
// test, so the cases after it do not run.
TEST(DuplicateKeeping, TrashCopiesHardLinksAndKeptCopiesDecideMembersKeeperBytesAndStaging)
{
    const KeepingCase cases[] = {
        {"a copy in the home Trash",
         {"photos/IMG_0001.jpg", "photos/backup/IMG_0001.jpg", "$DATA/Trash/files/IMG_0001 copy.jpg"},
         {},
         {"photos/IMG_0001.jpg", "photos/backup/IMG_0001.jpg"},
         "photos/IMG_0001.jpg",
         1,
         {{"photos/backup/IMG_0001.jpg", "", 1}}},
        {"the only other copy is in the home Trash",
         {"notes/only.txt", "$DATA/Trash/files/only.txt"},
         {},
         {},
         "",
         0,
         {}},
        {"copies in a volume's .Trash-$uid and .Trash/$uid",
         {"music/song.flac", "music/old/song.flac", "usb/.Trash-1000/files/song.flac",
          "usb/.Trash/1000/files/song.flac"},
         {},
         {"music/old/song.flac", "music/song.flac"},
         "music/old/song.flac",
         1,
         {{"music/song.flac", "", 1}}},
        {"two names of one file",
         {"docs/report.pdf", "docs/report-link.pdf=>docs/report.pdf"},
         {},
         {"docs/report-link.pdf", "docs/report.pdf"},
         "docs/report-link.pdf",
         0,
         {{"docs/report.pdf", "", 0}}},
        {"two names of one file beside a copy",
         {"video/a.mkv", "video/b.mkv", "video/b2.mkv=>video/b.mkv"},
         {},
         {"video/a.mkv", "video/b.mkv", "video/b2.mkv"},
         "video/a.mkv",
         1,
         {{"video/b.mkv", "", 0}, {"video/b2.mkv", "", 1}}},
        {"a protected first copy: the next one stays",
         {".ssh/key.bak", "key.bak"},
         {},
         {".ssh/key.bak", "key.bak"},
         "key.bak",
         1,
         {{".ssh/key.bak", "key.bak: " + kProtectedCopy, 0}}},
        {"no copy can stay",
         {".ssh/id.bak", ".gnupg/id.bak"},
         {},
         {".gnupg/id.bak", ".ssh/id.bak"},
         "",
         1,
         {{".ssh/id.bak",
           "id.bak: Nothing here can be staged: one copy must stay, and every copy is in a protected location.", 0}}},
        {"a kept copy gone after the search",
         {"gone/a.bin", "gone/b.bin"},
         [] { QFile::remove(place("gone/a.bin")); },
         {"gone/a.bin", "gone/b.bin"},
         "gone/a.bin",
         1,
         {{"gone/b.bin",
           "b.bin: Its kept copy " + place("gone/a.bin") + " is missing or inaccessible. Choose another copy to keep.",
           0}}},
    };
    for (const KeepingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's index sets both size and fill byte: row 0 has 70,000 times 'a', row 2 has
        // 70,002 times 'c'. Files left in the home folder by one case therefore never equal those
        // of another.
        const qint64 size = 70'000 + (&c - cases);
        const QByteArray content(int(size), char('a' + (&c - cases)));
        std::vector<DiskNodePtr> nodes;
        for (const QString& spec : c.files) {
            const QString path = place(spec.section("=>", 0, 0));
            if (spec.contains("=>")) {
                // ::link creates no parent folders. The target has to exist as well, so a
                // "name=>target" entry must come after its target in the list.
                ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
                ASSERT_EQ(::link(FileNameCodec::encode(place(spec.section("=>", 1))).constData(),
                                 FileNameCodec::encode(path).constData()),
                          0);
            } else {
                ASSERT_TRUE(writeFile(path, content));
            }
            // A hard link gets a node with the full size too. That both names are one file can be
            // learned only from the disk, not from this tree.
            nodes.push_back(file(path, size));
        }
        AppState model;
        model.apply(resultFor(folder(QDir::homePath(), nodes)), false);
        model.findDuplicates();
        ASSERT_TRUE(waitUntil([&] { return !model.analyses().isFindingDuplicates(); }));
        if (c.afterSearch) {
            c.afterSearch();
        }
        const std::vector<DuplicateGroup>& groups = model.analyses().duplicates();
        if (c.members.isEmpty()) {
            EXPECT_TRUE(groups.empty());
            continue;
        }
        ASSERT_EQ(groups.size(), 1u);
        // Copied out of the model's list, so the staging steps below work on the group as the
        // search left it.
        const DuplicateGroup group = groups[0];
        QStringList members;
        for (const QString& m : c.members) {
            members << place(m);
        }
        EXPECT_EQ(group.files, members);
        // place("") would give the home folder with a slash, not an empty path, so the case
        // without a keeper is handled apart.
        const QString keeper = QString(c.keeper).isEmpty() ? QString() : place(c.keeper);
        // For the case whose a.bin was deleted after the search, the deleted copy is still the
        // expected keeper. Its absence comes out when another copy is staged against it.
        EXPECT_EQ(model.duplicateKeeper(group), keeper);
        // Without a keeper the first member is taken as the one that stays, which is why the case
        // where no copy can stay still expects one copy's bytes.
        EXPECT_EQ(group.bytesFreed(keeper.isEmpty() ? group.files.front() : keeper), c.freedCopies * size);
        for (const Staging& s : c.staging) {
            SCOPED_TRACE(s.copy);
            const qsizetype before = model.cleanup().items().size();
            std::optional<int> staged;
            model.stageDuplicate(group, place(s.copy), [&](int n) { staged = n; });
            EXPECT_EQ(model.cleanup().items().size(), before) << "the copy is measured off the calling thread";
            ASSERT_TRUE(waitUntil([&] { return staged.has_value(); }));
            // The callback's number is 1 for a staged copy. Other numbers count as a refusal,
            // whose reason is then read from lastError().
            const bool accepted = *staged == 1;
            EXPECT_EQ(accepted, s.refusal.isEmpty());
            EXPECT_EQ(model.cleanup().lastError().value_or(""), s.refusal);
            if (accepted) {
                // This name hides the optional of the same name above, so within this block staged
                // is the queue's newest item.
                const CleanupItem& staged = model.cleanup().items().back();
                EXPECT_EQ(staged.path, place(s.copy));
                EXPECT_EQ(staged.retainedCopy.value_or(""), keeper);
                EXPECT_GT(staged.allocatedSize, 0) << "measured like any file";
            }
            QStringList stagedNames;
            for (const CleanupItem& item : model.cleanup().items()) {
                stagedNames << item.path;
            }
            EXPECT_EQ(DuplicateGroup::filesFreed(stagedNames), s.stagedFrees)
                << "a name frees nothing until its file's last name is staged";
        }
        std::optional<int> keeperStaged;
        model.stageDuplicate(group, keeper, [&](int n) { keeperStaged = n; });
        // There is no waitUntil here on purpose: the callback must already have run when
        // stageDuplicate returns. In the case without a keeper the same answer is expected for an
        // empty path.
        EXPECT_EQ(keeperStaged, 0) << "the keeper itself is never staged, and the answer comes at once";
    }
}

TEST(DuplicateKeeping, TheIndexReaderLeavesTrashCopiesOut)
{
    // Larger than the 65,536 passed to duplicateGroups below, so size alone cannot be what keeps a
    // copy out of the group.
    const QByteArray content(80'000, 'i');
    for (const char* spec : {"pics/a.jpg", "pics/b.jpg", "$DATA/Trash/files/a.jpg", "disk/.Trash-1000/files/a.jpg"}) {
        ASSERT_TRUE(writeFile(place(spec), content));
    }
    DiskScanner scanner;
    const ScanResult scan = scanner.scan(QDir::homePath(), ScanConfiguration::defaults());
    ASSERT_TRUE(scan.indexPath.has_value());
    const std::vector<DuplicateGroup> groups = OpportunityReaders::duplicateGroups(*scan.indexPath, 65'536);
    // One group in the whole home folder: the scan covers all of it, so another set of large equal
    // files there would break this count.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].files, (QStringList{place("pics/a.jpg"), place("pics/b.jpg")}));
}

// The home Trash is a link to a folder of another name: a copy there is
// reached by a path that never says "Trash", and both roads leave it out.
TEST(DuplicateKeeping, ATrashReachedThroughALinkIsLeftOutOnBothRoads)
{
    const QByteArray content(80'000, 'l');
    for (const char* spec : {"pics/a.jpg", "pics/b.jpg", "bin-store/files/a.jpg"}) {
        ASSERT_TRUE(writeFile(place(spec), content));
    }
    const QString trash = place("$DATA/Trash");
    // The name has to be free before symlink() can take it, and removeRecursively also succeeds
    // when there is no such folder. The next line then makes sure the parent exists.
    ASSERT_TRUE(QDir(trash).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(trash).absolutePath()));
    ASSERT_EQ(::symlink(FileNameCodec::encode(place("bin-store")).constData(), FileNameCodec::encode(trash).constData()),
              0);
    DiskScanner scanner;
    const ScanResult scan = scanner.scan(QDir::homePath(), ScanConfiguration::defaults());
    ASSERT_TRUE(scan.indexPath.has_value());
    const QStringList kept{place("pics/a.jpg"), place("pics/b.jpg")};
    // Both lists are built from one scan, one read from the index file and one from the tree in
    // memory, so a difference between them comes from the reader and not from the disk.
    for (const auto& [road, groups] :
         {std::pair{"index", OpportunityReaders::duplicateGroups(*scan.indexPath, 65'536)},
          std::pair{"tree", DuplicateFinder::find(*scan.root, 65'536)}}) {
        SCOPED_TRACE(road);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].files, kept);
    }
}
