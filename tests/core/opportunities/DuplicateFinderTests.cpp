// Byte-identical files of an in-memory tree.

#include "core/foundation/Cancellation.hpp"
#include "core/opportunities/DuplicateFinder.hpp"

#include "support/TestSupport.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

// Writes real files to a temporary folder, describes them as nodes of an in-memory tree and lets
// DuplicateFinder::find group them. The tree supplies paths and sizes while the digests come from
// the disk, so a case can make the two disagree. Later tests look at what a group knows about hard
// links, and at which files must stay out of groups. A stop token and a replaceable hasher let a
// search be cut short at a chosen file.
TEST(DuplicateFinder, GroupsEqualContentOfEqualSizeOnly)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Six files of 100 bytes with three contents: two of x, three of y and a single z, which finds
    // no partner. The two tiny files are identical but lie below the minimum size of 50 passed to
    // find.
    const std::pair<const char*, QByteArray> files[] = {
        {"a", QByteArray(100, 'x')}, {"b", QByteArray(100, 'x')}, {"c", QByteArray(100, 'y')},
        {"d", QByteArray(100, 'y')}, {"e", QByteArray(100, 'y')}, {"f", QByteArray(100, 'z')},
        {"tiny1", QByteArray(10, 'x')}, {"tiny2", QByteArray(10, 'x')}};
    std::vector<DiskNodePtr> nodes;
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(writeFile(root + "/" + name, bytes));
        nodes.push_back(DiskNode::create({.id = QUuid::createUuid(), .path = root + "/" + name, .name = name,
                                          .logicalSize = bytes.size(), .allocatedSize = 4096, .fileCount = 1}));
    }
    // In the tree but not on the disk. It has the size of the real candidates, so it can be picked
    // for hashing and must then drop out without spoiling their groups.
    nodes.push_back(DiskNode::create({.id = QUuid::createUuid(), .path = root + "/gone", .name = "gone",
                                      .logicalSize = 100, .allocatedSize = 4096, .fileCount = 1}));
    const DiskNodePtr tree = DiskNode::create({.id = QUuid::createUuid(), .path = root, .name = "root",
                                               .isDirectory = true, .children = nodes});

    const std::vector<DuplicateGroup> groups = DuplicateFinder::find(*tree, 50);
    ASSERT_EQ(groups.size(), 2u);
    // Keeping one of three leaves 2 * 100 bytes to gain, against 100 for the pair, so this group
    // comes first.
    EXPECT_EQ(groups[0].files, (QStringList{root + "/c", root + "/d", root + "/e"})) << "most wasted bytes first";
    EXPECT_EQ(groups[1].files, (QStringList{root + "/a", root + "/b"}));
    EXPECT_EQ(groups[0].size, 100);
    EXPECT_EQ(groups[0].hash.size(), 64);

    // A stopped search keeps what it finished (here: nothing yet).
    std::stop_source stop;
    stop.request_stop();
    // A token that is already stopped gives an empty result, not an error.
    EXPECT_TRUE(DuplicateFinder::find(*tree, 50, stop.get_token()).empty());

    // Stopped halfway through one size: the digests already read still group
    // (a and b), nothing unread is guessed.
    std::stop_source midway;
    int calls = 0;
    const auto hasher = [&](const QString& path, std::stop_token token) -> std::optional<QString> {
        // The first three calls read a, b and c, and the fourth, for d, stops the search. By then
        // a and b have matching digests, while c has no partner yet. This depends on files of one
        // size being read in tree order.
        if (++calls == 4) {
            midway.request_stop();
            return std::nullopt;
        }
        return DuplicateFinder::hashFile(path, token);
    };
    const std::vector<DuplicateGroup> partial = DuplicateFinder::find(*tree, 50, midway.get_token(), hasher);
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].files, (QStringList{root + "/a", root + "/b"}));
}

TEST(DuplicateFinder, HardLinksAreMembersThatFreeNothingUntilTheLastNameGoes)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QByteArray same(100'000, 'x');
    const QByteArray other(100'000, 'y');
    ASSERT_TRUE(writeFile(root + "/c", same));
    ASSERT_TRUE(writeFile(root + "/a", same));
    ASSERT_TRUE(writeFile(root + "/b", same));
    ASSERT_TRUE(writeFile(root + "/pair", other));
    // Both names now lead to one file on the disk, so removing one of them frees no space.
    ASSERT_EQ(::link(QFile::encodeName(root + "/pair").constData(), QFile::encodeName(root + "/pair-link").constData()),
              0);
    ASSERT_EQ(::link(QFile::encodeName(root + "/a").constData(), QFile::encodeName(root + "/a-link").constData()), 0);
    QByteArray different = same;
    // Same size and same beginning, with one byte changed in the middle, so comparing sizes or
    // first blocks would not tell it apart.
    different[50'000] = 'z';
    ASSERT_TRUE(writeFile(root + "/different", different));
    ASSERT_TRUE(writeFile(root + "/unallocated", same));

    // Tree order is deliberately not path order.
    std::vector<DiskNodePtr> nodes;
    for (const char* name : {"c", "pair-link", "b", "different", "a-link", "pair", "a", "unallocated"}) {
        // The content equals that of a, b and c, but the node says it occupies no space, which is
        // enough to keep it out of the group.
        const qint64 allocated = QByteArray(name) == "unallocated" ? 0 : 102'400;
        nodes.push_back(DiskNode::create({.id = QUuid::createUuid(), .path = root + "/" + name, .name = name,
                                          .logicalSize = 100'000, .allocatedSize = allocated, .fileCount = 1}));
    }
    const DiskNodePtr tree = DiskNode::create({.id = QUuid::createUuid(), .path = root, .name = "root",
                                               .isDirectory = true, .children = nodes});
    const std::vector<DuplicateGroup> groups = DuplicateFinder::find(*tree, 50);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].files, (QStringList{root + "/a", root + "/a-link", root + "/b", root + "/c"}))
        << "both names of a, like copies; no unallocated item; path order";
    // Counts names, not files: (4 - 1) * 100,000, although a and a-link share their bytes.
    // bytesFreed below gives the real gain.
    EXPECT_EQ(groups[0].wastedBytes(), 300'000);
    // The argument is the member to keep. The other three names go: b and c free 100,000 each, and
    // a-link frees nothing because its file lives on as a.
    EXPECT_EQ(groups[0].bytesFreed(root + "/a"), 200'000) << "a-link goes with a only";
    // Here a, a-link and c go. The first two are one file and count once, so the gain is again 2 *
    // 100,000.
    EXPECT_EQ(groups[0].bytesFreed(root + "/b"), 200'000) << "a goes once both its names go";
    // Counts files whose last name is in the list: a-link alone leaves a behind, and the two
    // together end one file.
    EXPECT_EQ(DuplicateGroup::filesFreed({root + "/a-link"}), 0);
    EXPECT_EQ(DuplicateGroup::filesFreed({root + "/a-link", root + "/a"}), 1);
    EXPECT_TRUE(groups[0].hasSharedNames());
    EXPECT_EQ(groups[1].files, (QStringList{root + "/pair", root + "/pair-link"}))
        << "two names of one file form a group";
    EXPECT_EQ(groups[1].bytesFreed(root + "/pair"), 0) << "moving one name of a kept file frees nothing";
    // The figures are the files as the search found them: the disk is not read again.
    ASSERT_TRUE(QFile::remove(root + "/a-link"));
    EXPECT_EQ(groups[0].bytesFreed(root + "/b"), 200'000);
    // A fresh look at the disk would find a with a single name left, so a true answer shows that
    // the stored link data is used.
    EXPECT_TRUE(groups[0].hasSharedNames());

    // A name whose file has another name outside the group frees nothing either.
    ASSERT_TRUE(writeFile(root + "/d", same));
    ASSERT_TRUE(writeFile(root + "/e", same));
    ASSERT_EQ(::link(QFile::encodeName(root + "/e").constData(), QFile::encodeName(root + "/elsewhere").constData()),
              0);
    // Built by hand instead of by find, so inspectMembers has to run before bytesFreed has any
    // link data to work with.
    DuplicateGroup outside{QUuid::createUuid(), groups[0].hash, 100'000, {root + "/d", root + "/e"}};
    outside.inspectMembers();
    // Keeping d removes e, but the name outside the group still holds those bytes. Keeping e
    // removes d, which has no other name, and frees its full 100,000.
    EXPECT_EQ(outside.bytesFreed(root + "/d"), 0);
    EXPECT_EQ(outside.bytesFreed(root + "/e"), 100'000);
}

TEST(DuplicateFinder, AFifoInPlaceOfAFileIsNeverReadAndDoesNotHang)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("swapped");
    // Opening a fifo for reading normally waits until someone opens it for writing. Nobody does
    // here, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(DuplicateFinder::hashFile(fifo)) << "opened without blocking, refused by fstat";
}

// Two clones of one repository, a bare clone and its `cp -r` backup share
// their packs and objects byte for byte; none of that is a copy to stage,
// while the work files still group, a plain ".Git" folder's file too.
TEST(DuplicateFinder, NothingInARepositorysStoreIsAMember)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    std::vector<DiskNodePtr> nodes;
    // Writes the file and adds a node for it directly under the root. The tree has no nodes for
    // the folders between, so a repository's store cannot be recognised by walking through its
    // folder nodes. A failed assertion leaves just this lambda, and the test goes on.
    const auto file = [&](const QString& relative, const QByteArray& bytes) {
        ASSERT_TRUE(writeFile(root + "/" + relative, bytes));
        nodes.push_back(DiskNode::create({.id = QUuid::createUuid(), .path = root + "/" + relative,
                                          .name = relative.section('/', -1), .logicalSize = bytes.size(),
                                          .allocatedSize = 4096, .fileCount = 1}));
    };
    for (const char* clone : {"webapp", "webapp-klon"}) {
        const QString project = QString::fromUtf8(clone);
        // The same 300 bytes appear in both clones and both bare stores, well above the minimum of
        // 50, so these packs would form a large group if they were admitted.
        file(project + "/.git/objects/pack/pack-0001.pack", QByteArray(300, 'p'));
        file(project + "/.git/index", QByteArray(200, 'i'));
        file(project + "/src/app.js", QByteArray(100, 'a'));
    }
    for (const char* bare : {"Archiv/kestrel.git", "Archiv/kestrel-backup.git"}) {
        const QString store = QString::fromUtf8(bare);
        // HEAD and the branch file are 21 and 41 bytes, below the minimum, so they cannot form a
        // group themselves. They give the folder the layout of a bare repository, which has no
        // .git folder inside.
        file(store + "/HEAD", "ref: refs/heads/main\n");
        file(store + "/refs/heads/main", "9d2c41f0b7e35a8c6f1d0e4b2a7c9385e1f6d402\n");
        file(store + "/objects/pack/pack-0001.pack", QByteArray(300, 'p'));
        file(store + "/objects/pack/pack-0001.idx", QByteArray(200, 'x'));
    }
    file("webapp-feature/.git", QByteArray(300, 'p')); // a worktree's file, same size as the packs
    // An ordinary file despite its ending. It equals the packs and the worktree's file, so it
    // would show up in a group if one of those were let in as its partner.
    file("webapp-feature/notes.git", QByteArray(300, 'p'));
    // The capital G makes this a normal folder; the match on the store's name is case-sensitive.
    file("Dokumente/.Git/handbuch.pdf", QByteArray(150, 'h'));
    file("Dokumente/handbuch.pdf", QByteArray(150, 'h'));
    const DiskNodePtr tree = DiskNode::create({.id = QUuid::createUuid(), .path = root, .name = "root",
                                               .isDirectory = true, .children = nodes});

    const std::vector<DuplicateGroup> groups = DuplicateFinder::find(*tree, 50);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].files, (QStringList{root + "/Dokumente/.Git/handbuch.pdf", root + "/Dokumente/handbuch.pdf"}));
    // Path order puts "webapp-klon/" before "webapp/" because a hyphen sorts before a slash. The
    // group comes second because it wastes 100 bytes against 150.
    EXPECT_EQ(groups[1].files, (QStringList{root + "/webapp-klon/src/app.js", root + "/webapp/src/app.js"}));
}
