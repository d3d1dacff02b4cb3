// Byte-identical files of an in-memory tree.

#include "core/foundation/Cancellation.hpp"
#include "core/opportunities/DuplicateFinder.hpp"

#include "support/TestSupport.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

TEST(DuplicateFinder, GroupsEqualContentOfEqualSizeOnly)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const std::pair<const char*, QByteArray> files[] = {
        {"a", QByteArray(100, 'x')}, {"b", QByteArray(100, 'x')}, {"c", QByteArray(100, 'y')},
        {"d", QByteArray(100, 'y')}, {"e", QByteArray(100, 'y')}, {"f", QByteArray(100, 'z')},
        {"tiny1", QByteArray(10, 'x')}, {"tiny2", QByteArray(10, 'x')}};
    std::vector<DiskNodePtr> nodes;
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(writeFile(root + "/" + name, bytes));
        nodes.push_back(DiskNode::create(QUuid::createUuid(), root + "/" + name, name, false, false, bytes.size(),
                                         4096, 1, std::nullopt, std::nullopt, {}, false, false));
    }
    nodes.push_back(DiskNode::create(QUuid::createUuid(), root + "/gone", "gone", false, false, 100, 4096, 1,
                                     std::nullopt, std::nullopt, {}, false, false));
    const DiskNodePtr tree = DiskNode::create(QUuid::createUuid(), root, "root", true, false, 0, 0, 0, std::nullopt,
                                              std::nullopt, nodes, false, false);

    const std::vector<DuplicateGroup> groups = DuplicateFinder::find(*tree, 50);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].files, (QStringList{root + "/c", root + "/d", root + "/e"})) << "most wasted bytes first";
    EXPECT_EQ(groups[1].files, (QStringList{root + "/a", root + "/b"}));
    EXPECT_EQ(groups[0].size, 100);
    EXPECT_EQ(groups[0].hash.size(), 64);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(DuplicateFinder::find(*tree, 50, stop.get_token()), CancellationError);
}
