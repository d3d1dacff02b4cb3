#include "core/layout/ReadableMindMap.hpp"

#include "LayoutFixtures.hpp"

#include <gtest/gtest.h>

using qv::MindBranch;
using qv::ReadableMindMap;
using qvtest::folder;
using qvtest::item;
using qvtest::items;

namespace {

struct Expected {
    qv::DiskNodePtr node;
    QPointF point;
    QPointF parent;
};

void expectBranches(const ReadableMindMap& map, const std::vector<Expected>& expected)
{
    ASSERT_EQ(map.branches.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const MindBranch& b = map.branches[i];
        EXPECT_EQ(b.node, expected[i].node) << "branch " << i;
        EXPECT_EQ(b.id, expected[i].node->id) << "branch " << i;
        EXPECT_EQ(b.point, expected[i].point) << "branch " << i;
        EXPECT_EQ(b.parent, expected[i].parent) << "branch " << i;
        EXPECT_EQ(b.weight, 1) << "branch " << i;
    }
}

} // namespace

TEST(ReadableMindMap, PlacesThreeColumnsWithFixedSpacing)
{
    const auto first = folder(items({5, 4, 3}));
    const auto second = item(2);
    const auto root = folder({second, first}); // stored smaller first: the map sorts
    const ReadableMindMap map(root, {});
    EXPECT_EQ(map.size, QSizeF(680, 420));
    const QPointF r(110, 210);
    const QPointF f(340, 126);
    expectBranches(map, {
                            {root, r, r},
                            {first, f, r},
                            {first->children[0], {570, 50}, f},
                            {first->children[1], {570, 126}, f},
                            {first->children[2], {570, 202}, f},
                            {second, {340, 316}, r},
                        });
}

TEST(ReadableMindMap, CollapsedBranchesHideTheirChildren)
{
    const auto first = folder(items({5, 4, 3}));
    const auto second = folder(items({1, 1}));
    const auto root = folder({first, second});

    const ReadableMindMap rootCollapsed(root, {root->id});
    EXPECT_EQ(rootCollapsed.size, QSizeF(680, 280));
    expectBranches(rootCollapsed, {{root, {110, 140}, {110, 140}}});

    // The collapsed child takes one row, the other two: (1 + 0.5) + (2 + 0.5) rows;
    // the second group's centre row is 1.5 + 0.5.
    const ReadableMindMap childCollapsed(root, {first->id});
    EXPECT_EQ(childCollapsed.size, QSizeF(680, 4 * 76 + 40));
    const QPointF r(110, 172);
    expectBranches(childCollapsed, {
                                       {root, r, r},
                                       {first, {340, 50}, r},
                                       {second, {340, 2 * 76 + 50}, r},
                                       {second->children[0], {570, 1.5 * 76 + 50}, {340, 2 * 76 + 50}},
                                       {second->children[1], {570, 2.5 * 76 + 50}, {340, 2 * 76 + 50}},
                                   });
}

TEST(ReadableMindMap, SmallMapsKeepTheMinimumCanvas)
{
    struct Case {
        const char* name;
        qv::DiskNodePtr root;
        size_t branches;
    };
    const std::vector<Case> cases = {
        {"no children", item(10), 1},
        {"one child", folder(items({10})), 2},
        {"a child of zero bytes still gets a card", folder(items({0})), 2},
    };
    for (const Case& c : cases) {
        const ReadableMindMap map(c.root, {});
        EXPECT_EQ(map.size, QSizeF(680, 280)) << c.name;
        ASSERT_EQ(map.branches.size(), c.branches) << c.name;
        EXPECT_EQ(map.branches[0].point, QPointF(110, 140)) << c.name;
    }
    const ReadableMindMap none(nullptr, {});
    EXPECT_TRUE(none.branches.empty());
    EXPECT_EQ(none.size, QSizeF(680, 280));
}

TEST(ReadableMindMap, KeepsTheSixteenLargestBranchesAndFourLargestChildren)
{
    // 20 children, stored in an order unrelated to size, with ties.
    std::vector<qv::DiskNodePtr> children;
    const std::vector<qint64> sizes = {3, 50, 7, 50, 1, 9, 9, 9, 20, 2, 11, 5, 30, 6, 8, 4, 12, 10, 13, 14};
    for (size_t i = 0; i < sizes.size(); ++i) {
        children.push_back(item(sizes[i], {}, QStringLiteral("c%1").arg(i)));
    }
    // The largest child holds 6 grandchildren with a tie at the cut.
    const auto big = folder(items({1, 80, 3, 80, 80, 2}), QStringLiteral("big"));
    children.push_back(big);
    const auto root = folder(children);
    const ReadableMindMap map(root, {});

    std::vector<qv::DiskNodePtr> expectedOrder = {big};
    for (size_t i : {1, 3, 12, 8, 19, 18, 16, 10, 17, 5, 6, 7, 14, 2, 13}) {
        expectedOrder.push_back(children[i]);
    }
    std::vector<qv::DiskNodePtr> firstColumn;
    std::vector<qv::DiskNodePtr> thirdColumn;
    for (const auto& b : map.branches) {
        if (b.point.x() == 340) {
            firstColumn.push_back(b.node);
        } else if (b.point.x() == 570) {
            thirdColumn.push_back(b.node);
        }
    }
    EXPECT_EQ(firstColumn, expectedOrder);
    const std::vector<qv::DiskNodePtr> expectedLeaves = {big->children[1], big->children[3], big->children[4],
                                                         big->children[2]};
    EXPECT_EQ(thirdColumn, expectedLeaves);
    // 4 rows for the big group, 1 for each of the other 15, half a row after each.
    EXPECT_EQ(map.size.height(), (4 + 15 + 16 * 0.5) * 76 + 40);
}

TEST(ReadableMindMap, EqualSizesGoByName)
{
    std::vector<qv::DiskNodePtr> children;
    for (int i = 0; i < 40; ++i) {
        children.push_back(item(i == 25 ? 9 : 5, {}, QStringLiteral("c%1").arg(i)));
    }
    std::vector<qv::DiskNodePtr> leaves;
    for (int i = 0; i < 12; ++i) {
        leaves.push_back(item(3, {}, QStringLiteral("g%1").arg(i)));
    }
    const auto holder = item(36, leaves, QStringLiteral("holder"));
    children.insert(children.begin() + 30, holder);
    const ReadableMindMap map(folder(children), {});

    // The tied children by name: c0, c1, c10 … c19, c2, c20.
    std::vector<qv::DiskNodePtr> expected = {holder, children[25], children[0], children[1]};
    for (int i = 10; i < 20; ++i) {
        expected.push_back(children[i + (i >= 30 ? 1 : 0)]);
    }
    expected.push_back(children[2]);
    expected.push_back(children[20]);
    std::vector<qv::DiskNodePtr> firstColumn;
    std::vector<qv::DiskNodePtr> thirdColumn;
    for (const auto& b : map.branches) {
        (b.point.x() == 340 ? firstColumn : thirdColumn).push_back(b.node);
    }
    thirdColumn.erase(thirdColumn.begin()); // the root
    EXPECT_EQ(firstColumn, expected);
    EXPECT_EQ(thirdColumn, (std::vector<qv::DiskNodePtr>{leaves[0], leaves[1], leaves[10], leaves[11]}));
}

// Fitted to the width in view: the root and branch columns stay whole side
// by side down to two of the narrowest cards, the spacing giving way before
// the cards; a room that holds them, or none given, keeps the fixed spacing.
TEST(ReadableMindMap, NarrowRoomsKeepTheRootAndBranchColumnsWhole)
{
    const auto branch = folder(items({3, 2}));
    const auto root = folder({branch, item(1)});
    const struct {
        qreal room;
        qreal card;
        qreal rootLeft;   // the root card's left edge
        qreal branchLeft; // the branch cards' left edge
        qreal width;      // of the canvas
    } cases[] = {
        {0, 188, 16, 246, 680},      // no room given
        {2000, 188, 16, 246, 680},   // room enough
        {450, 188, 16, 246, 680},    // just enough for the fixed spacing
        {425, 188, 10, 227, 642},    // halfway: margins and gaps narrower
        {400, 188, 4, 208, 604},     // the closest spacing
        {394, 185, 4, 205, 595},     // the cards give way
        {200, 150, 4, 170, 490},     // never narrower than the narrowest card
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        const ReadableMindMap map(root, {}, c.room);
        EXPECT_DOUBLE_EQ(map.card, c.card);
        ASSERT_EQ(map.branches.size(), 5u);
        EXPECT_DOUBLE_EQ(map.branches[0].point.x() - map.card / 2, c.rootLeft);
        EXPECT_DOUBLE_EQ(map.branches[1].point.x() - map.card / 2, c.branchLeft);
        EXPECT_DOUBLE_EQ(map.size.width(), c.width);
        if (c.room >= 2 * ReadableMindMap::narrowestCard + 24) {
            EXPECT_LE(map.branches[1].point.x() + map.card / 2, c.room) << "the branch column ends in view";
        }
        // Rows do not change with the width.
        EXPECT_EQ(map.size.height(), ReadableMindMap(root, {}).size.height());
        EXPECT_EQ(map.branches[2].point.y(), ReadableMindMap(root, {}).branches[2].point.y());
    }
}
