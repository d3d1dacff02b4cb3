/*
 * Follows the flame chart from a tree to the screen and back to a node. FlameLayout::bands turns
 * the tree into rows whose x and width are fractions of the view, rowHeight and bandRect turn
 * these into points, and ChartHitTest::flame finds the node under a point. The hit test takes the
 * rows and the depth of the same bands call, so that it works with the row height used for
 * drawing.
 */
#include "core/layout/ChartHitTest.hpp"
#include "core/layout/FlameLayout.hpp"

#include "LayoutFixtures.hpp"

#include <gtest/gtest.h>

#include <limits>

using qv::ChartHitTest;
using qv::FlameBand;
using qv::FlameLayout;
using qvtest::folder;
using qvtest::item;
using qvtest::items;

TEST(FlameLayout, DepthIsThatOfTheDeepestBand)
{
    struct Case {
        const char* name;
        qv::DiskNodePtr root;
        int maxDepth;
        int depth;
    };
    // Depth counts from 0 at the root, so a missing root and a root shown alone both give 0. An
    // empty child opens no level of its own.
    const std::vector<Case> cases = {
        {"no root", nullptr, 3, 0},
        {"root of zero bytes", item(0, items({5, 5})), 3, 0},
        {"depth limit zero", folder(items({5, 5})), 0, 0},
        {"negative depth limit", folder(items({5, 5})), -1, 0},
        {"only empty children", item(10, items({0, 0})), 3, 0},
        {"two levels below the root", folder({item(20), item(0), folder(items({30, 10})), item(40)}), 5, 2},
        {"cut by the depth limit", qvtest::uniformTree(2, 3), 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FlameLayout::bands(c.root, c.maxDepth).depth, c.depth) << c.name;
    }
}

TEST(FlameLayout, LargeTreesOpenTheWidestBandsFirst)
{
    const auto root = qvtest::uniformTree(12, 3); // 1 + 12 + 144 + 1728 nodes
    const auto flame = FlameLayout::bands(root, 3);
    // The 157 bands of the first two levels, then 72 second-level bands
    // opened in walk order (12 bands each) while they fit.
    ASSERT_EQ(flame.rows.size(), 157u + 72u * 12u);
    EXPECT_EQ(flame.depth, 3);
    std::vector<qv::DiskNodePtr> walk;
    // The walk hands out const nodes, so the pointer is cast back to the type the bands hold and
    // can be compared with them.
    root->walk([&](const qv::DiskNode& n) { walk.push_back(std::const_pointer_cast<qv::DiskNode>(n.shared_from_this())); });
    size_t w = 0;
    int secondLevel = 0;
    for (const FlameBand& band : flame.rows) {
        // Bands follow the walk, skipping the contents of unopened bands.
        while (walk[w] != band.node) {
            ++w;
            // A band out of walk order would push w to the end of the list. Stopping here keeps
            // walk[w] from being read past it.
            ASSERT_LT(w, walk.size());
        }
        if (band.depth == 2) {
            ++secondLevel;
        }
        if (band.depth == 3) {
            // A parent precedes its children in the walk, so the count at this point includes the
            // parent of this band.
            EXPECT_LE(secondLevel, 72) << "a band after the first 72 second-level bands was opened";
        }
    }
    EXPECT_EQ(secondLevel, 144);
}

TEST(FlameLayout, RowHeightFillsTheViewButNeverDropsBelowTwenty)
{
    struct Case {
        double height;
        int deepest;
        double row;
    };
    // The view is shared by deepest + 1 rows: 300 / 5 gives 60, while 200 / 13 is about 15.4 and
    // is raised to 20.
    const std::vector<Case> cases = {{300, 4, 60}, {200, 12, 20}, {600, 0, 600}, {100, 9, 20}, {0, 3, 20}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(FlameLayout::rowHeight(c.height, c.deepest), c.row) << c.height << " / " << c.deepest;
    }
}

TEST(FlameLayout, BandRectangleLeavesGapsAndStaysOnePointWide)
{
    FlameBand band;
    band.x = 0.25;
    band.width = 0.5;
    band.depth = 2;
    // The band covers 100 to 300 across and starts at 120 down. It is moved in by 1 on the left
    // and top and loses 2 of its width and 3 of its height.
    EXPECT_EQ(FlameLayout::bandRect(band, 400, 60), QRectF(101, 121, 198, 57));
    band.width = 0.001;
    // 0.001 of 400 is 0.4 points, which would turn negative once the gap of 2 is taken off.
    EXPECT_EQ(FlameLayout::bandRect(band, 400, 60).width(), 1);
}

TEST(FlameHitTest, FindsTheBandUnderThePoint)
{
    const auto a = item(10);
    const auto b = item(30);
    const auto root = folder({a, b});
    const auto flame = FlameLayout::bands(root, 1);
    const QSizeF size(400, 300); // rows of 150; a spans 0…100, b 100…400
    struct Case {
        const char* name;
        QPointF point;
        qv::DiskNodePtr expected;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // With the gaps, a covers 1 to 99 across and 151 to 298 down, and the root ends at 148. Left
    // and top edges belong to a band, right edges do not.
    const std::vector<Case> cases = {
        {"root band", {200, 50}, root},
        {"first child", {50, 200}, a},
        {"second child", {250, 200}, b},
        {"gap between the children", {100, 200}, nullptr},
        {"gap between rows", {200, 149}, nullptr},
        {"left edge of a band is inside", {1, 151}, a},
        {"right edge of a band is outside", {99, 151}, nullptr},
        {"left of the view", {-1, 50}, nullptr},
        {"below the view", {200, 300}, nullptr},
        {"NaN", {nan, 50}, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChartHitTest::flame(c.point, size, flame.rows, flame.depth), c.expected) << c.name;
    }
    // The point lies on the root band in the view above, but a view without width has nothing to
    // hit.
    EXPECT_EQ(ChartHitTest::flame({200, 50}, QSizeF(0, 300), flame.rows, flame.depth), nullptr);
}

TEST(FlameHitTest, EveryWideBandIsHitInItsMiddle)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 5; ++round) {
        const auto flame = FlameLayout::bands(qvtest::randomTree(rng, 800, 15), 6);
        const QSizeF size(1200, 700);
        const double row = FlameLayout::rowHeight(size.height(), flame.depth);
        int checked = 0;
        for (const FlameBand& band : flame.rows) {
            const QRectF r = FlameLayout::bandRect(band, size.width(), row);
            // Bands under 3 points are widened to the 1-point minimum and can lie over a
            // neighbour, so the test keeps to 4 and more. Rows held at 20 points may run below the
            // view, where nothing is hit.
            if (band.width * size.width() < 4 || r.center().y() >= size.height()) {
                continue;
            }
            ASSERT_EQ(ChartHitTest::flame(r.center(), size, flame.rows, flame.depth), band.node);
            ++checked;
        }
        // Guards against a round that passes because nearly all bands were skipped.
        EXPECT_GT(checked, 10);
    }
}
