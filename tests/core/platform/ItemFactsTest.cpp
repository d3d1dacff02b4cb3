// What a preview reads of an item: links and special files are described,
// never followed or opened; only a regular file is opened for its content.

#include "core/platform/ItemFacts.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

// Builds one item of each kind plus a missing name, then compares the description and the attempt
// to open it case by case.
TEST(ItemFacts, EachKindOfItemIsDescribedAndOnlyARegularFileOpens)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("notes.txt");
    ASSERT_TRUE(qvtest::writeFile(file, "twelve bytes"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder")));
    ASSERT_TRUE(QFile::link(file, dir.filePath("link")));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));
    // Opening a pipe for reading normally blocks until a writer appears, so code that opened it
    // without checking could hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    const struct {
        const char* name;
        bool exists;
        bool regular;
        bool folder;
        QString kindText;
        bool opens;
    } cases[] = {
        {"notes.txt", true, true, false, "", true},
        {"folder", true, false, true, "Folder", false},
        {"link", true, false, false, "Symbolic link", false},
        {"dangling", true, false, false, "Symbolic link", false},
        {"pipe", true, false, false, "Pipe", false},
        {"missing", false, false, false, "", false},
    };
    for (const auto& c : cases) {
        const ItemFacts::Facts facts = ItemFacts::read(dir.filePath(c.name));
        // The dangling link counts as existing because the link itself is examined, not its
        // target. Only the name with nothing behind it reports false.
        EXPECT_EQ(facts.exists, c.exists) << c.name;
        EXPECT_EQ(facts.regular, c.regular) << c.name;
        EXPECT_EQ(facts.folder, c.folder) << c.name;
        // The text is empty both for a regular file and for a missing item, so exists must be read
        // to tell them apart.
        EXPECT_EQ(facts.kindText, c.kindText) << c.name;
        EXPECT_EQ(ItemFacts::openRegular(dir.filePath(c.name)) != nullptr, c.opens) << c.name;
    }
    // "twelve bytes" is 6 + 1 + 5 = 12 characters, one byte each.
    EXPECT_EQ(ItemFacts::read(file).size, 12);
    const auto opened = ItemFacts::openRegular(file);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->readAll(), "twelve bytes");
}
