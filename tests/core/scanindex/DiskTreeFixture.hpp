#pragma once
// A fixture tree on disk to scan or index, and helpers over what the index
// then holds.

#include "core/scan/ScanIndexReaders.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace qvtest {

// A temp folder holding the tree to scan ("tree") and the folder the index
// files go to ("Indexes").
class DiskTreeTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString tree;
    QString indexes;

    void SetUp() override
    {
        tree = tmp.path() + "/tree";
        indexes = tmp.path() + "/Indexes";
        QDir().mkpath(tree);
    }
};

// The names of every child of `folder` in the index, read as the views page
// through a large folder: 500 a page, asking for one more to learn whether
// another page follows.
inline QStringList allChildNames(const QString& indexPath, const QString& folder)
{
    QStringList all;
    for (qint64 offset = 0;; offset += 500) {
        const auto page = qv::ScanIndexReaders::children(indexPath, folder, 501, offset);
        for (size_t i = 0; i < std::min<size_t>(page.size(), 500); ++i) {
            all << page[i]->name;
        }
        if (page.size() <= 500) {
            break; // the last page: nothing more to load
        }
    }
    return all;
}

// Sets a file's access and modification times `secondsAgo` into the past.
inline void age(const QString& path, qint64 secondsAgo)
{
    const struct timespec t[2] = {{::time(nullptr) - secondsAgo, 0}, {::time(nullptr) - secondsAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, AT_SYMLINK_NOFOLLOW), 0);
}

// Equal files of 100,000 bytes: "a1", "x/a2" and "y/z/a3" of one content,
// "b1" and "x/b2" of another; and two equal files of 5,000 bytes ("small1",
// "x/small2"), too small to be looked at for duplicates.
inline void writeDuplicateFiles(const QString& tree)
{
    const QByteArray a(100'000, 'A');
    const QByteArray b(100'000, 'B');
    for (const char* name : {"a1", "x/a2", "y/z/a3"}) {
        ASSERT_TRUE(writeFile(tree + "/" + name, a));
    }
    for (const char* name : {"b1", "x/b2"}) {
        ASSERT_TRUE(writeFile(tree + "/" + name, b));
    }
    ASSERT_TRUE(writeFile(tree + "/small1", QByteArray(5000, 's')));
    ASSERT_TRUE(writeFile(tree + "/x/small2", QByteArray(5000, 's')));
}

} // namespace qvtest
