/*
 * Builds a small tree of directories and symlinks in a temporary directory, then checks that
 * resolvingSymlinks follows the links that exist and tidies the remaining path as text.
 */
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/ResolvingSymlinks.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

// The policy compares paths in this form: a link anywhere on the way, a ".."
// after it, a missing tail or a name that is not UTF-8 must not let a path
// look like somewhere else.
TEST(ResolvingSymlinksTest, ResolvesWhatExistsAndKeepsTheRestAsWritten)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    char buffer[PATH_MAX];
    // The temporary directory may itself lie behind a symlink; without this step the expected
    // paths, built from root, would not match the resolved ones.
    ASSERT_NE(::realpath(FileNameCodec::encode(work.path()).constData(), buffer), nullptr);
    const QString root = FileNameCodec::decode(buffer);
    // A lone 0xE9 byte is not valid UTF-8, so the name must survive decode and encode unchanged
    // for mkdir and the comparison to agree.
    const QString latin = FileNameCodec::decode(QByteArray("caf\xe9"));
    auto enc = [&](const QString& relative) { return FileNameCodec::encode(root + "/" + relative); };
    ASSERT_EQ(::mkdir(enc("real").constData(), 0700), 0);
    ASSERT_EQ(::mkdir(enc("real/sub").constData(), 0700), 0);
    ASSERT_EQ(::mkdir(enc(latin).constData(), 0700), 0);
    ASSERT_EQ(::symlink("real/sub", enc("link").constData()), 0);
    ASSERT_EQ(::symlink(FileNameCodec::encode(latin).constData(), enc("to-latin").constData()), 0);

    // In "/link/../other" the link leads to real/sub, whose parent is real, hence "/real/other";
    // cancelling "link/.." as text would wrongly give "/other" under root. An empty path stays
    // empty.
    const struct {
        const char* name;
        QString path;
        QString expected;
    } cases[] = {
        {"a link on the way", root + "/link", root + "/real/sub"},
        {"a missing tail after a link", root + "/link/missing/file", root + "/real/sub/missing/file"},
        {"\"..\" after a link is the target's parent", root + "/link/../other", root + "/real/other"},
        {"doubled slashes, dots, a trailing slash", root + "//real/./sub/", root + "/real/sub"},
        {"a name that is not UTF-8", root + "/to-latin/missing", root + "/" + latin + "/missing"},
        {"nothing of it exists", "/qv-nowhere/a/../b", "/qv-nowhere/b"},
        {"the root", "/", "/"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolvingSymlinks(c.path), c.expected);
    }
}
