/*
 * Runs CirclePacker::pack on item lists and rectangles and compares the circles either with fixed
 * numbers or with rules recomputed from the input. Exact positions are checked for one and two
 * items; longer lists go through expectSoundPacking, which works out by itself which items count
 * and how large each circle would be before the group is shrunk to fit. It repeats the packer's
 * limits as plain numbers (40 items, 0.72 of the area, an inset of 6, radii of 8 and 2), so a
 * change to one of them has to be made here as well.
 */
#include "core/layout/CirclePacker.hpp"

#include "LayoutFixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using qv::CirclePacker;
using qv::PackedCircle;
using qvtest::items;

namespace {

// Serves as a bad rectangle width and as the start value when the bounds of a group are gathered.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

double distance(const PackedCircle& a, const PackedCircle& b)
{
    return std::hypot(a.center.x() - b.center.x(), a.center.y() - b.center.y());
}

// What every packing must hold: circles of the first 40 usable items in
// order, no two overlapping, the group inside the inset rectangle and centred
// in it, radii following the item sizes and never enlarged.
void expectSoundPacking(const std::vector<qv::DiskNodePtr>& nodes, const QRectF& rect,
                        const std::vector<PackedCircle>& circles)
{
    // At least one item has to be usable, because kept[0] is read further down without a check.
    std::vector<qv::DiskNodePtr> kept;
    double total = 0;
    for (const auto& n : nodes) {
        if (n->allocatedSize >= 1 && kept.size() < 40) {
            kept.push_back(n);
            total += n->allocatedSize;
        }
    }
    // A failed ASSERT leaves this helper but not the test that called it. It has to come before
    // the loops, which index both lists with the same i.
    ASSERT_EQ(circles.size(), kept.size());
    // The circle areas together fill this share of the rectangle: 400 x 300 gives 86400, so a lone
    // item has a natural radius of sqrt(86400 / pi), about 165.8.
    const double budget = rect.width() * rect.height() * 0.72;
    const QRectF inner = rect.adjusted(6, 6, -6, -6);
    bool floored = false;
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    for (size_t i = 0; i < circles.size(); ++i) {
        const PackedCircle& c = circles[i];
        // Nodes are compared by pointer, so two items of equal size that changed places are still
        // noticed.
        ASSERT_EQ(c.node, kept[i]) << "circle " << i << " out of order";
        EXPECT_EQ(c.id, kept[i]->id);
        const double natural = std::sqrt(kept[i]->allocatedSize * budget / total / std::numbers::pi);
        EXPECT_GE(c.radius, 2.0) << "circle " << i;
        // The 8-point minimum is applied before fitting, so a small item may exceed its natural
        // radius, but not 8.
        EXPECT_LE(c.radius, std::max(natural, 8.0) + 1e-9) << "circle " << i << " was enlarged";
        // A circle held at 2 points did not shrink with the rest of the group, so the group may
        // reach past the inset rectangle. The checks of bounds and centre are then skipped.
        floored = floored || c.radius <= 2.0 + 1e-12;
        minX = std::min(minX, c.center.x() - c.radius);
        minY = std::min(minY, c.center.y() - c.radius);
        maxX = std::max(maxX, c.center.x() + c.radius);
        maxY = std::max(maxY, c.center.y() + c.radius);
    }
    // Radii that neither the 8-point minimum nor the 2-point floor touched
    // keep the ratio of the square roots of their sizes.
    const double naturalFirst = std::sqrt(kept[0]->allocatedSize * budget / total / std::numbers::pi);
    for (size_t i = 1; i < circles.size(); ++i) {
        const double natural = std::sqrt(kept[i]->allocatedSize * budget / total / std::numbers::pi);
        if (natural >= 8 && naturalFirst >= 8 && circles[i].radius > 2 && circles[0].radius > 2) {
            EXPECT_NEAR(circles[i].radius / circles[0].radius, natural / naturalFirst, 1e-9) << "circle " << i;
        }
    }
    for (size_t i = 0; i < circles.size(); ++i) {
        for (size_t j = i + 1; j < circles.size(); ++j) {
            if (circles[i].radius > 2 && circles[j].radius > 2) {
                // The slack of 1e-9 absorbs rounding, as circles that just touch may come out a
                // hair too close.
                EXPECT_GE(distance(circles[i], circles[j]), circles[i].radius + circles[j].radius - 1e-9)
                    << "circles " << i << " and " << j << " overlap";
            }
        }
    }
    if (!floored) {
        EXPECT_GE(minX, inner.left() - 1e-9);
        EXPECT_GE(minY, inner.top() - 1e-9);
        EXPECT_LE(maxX, inner.right() + 1e-9);
        EXPECT_LE(maxY, inner.bottom() + 1e-9);
        EXPECT_NEAR((minX + maxX) / 2, inner.center().x(), 1e-6);
        EXPECT_NEAR((minY + maxY) / 2, inner.center().y(), 1e-6);
    }
}

} // namespace

TEST(CirclePacker, SingleItemIsCentredAndShrunkToFit)
{
    const auto circles = CirclePacker::pack(items({5000}), QRectF(0, 0, 400, 300));
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_NEAR(circles[0].center.x(), 200, 1e-9);
    EXPECT_NEAR(circles[0].center.y(), 150, 1e-9);
    // The natural radius of about 165.8 does not fit: the inset rectangle is 388 x 288, and half
    // its shorter side is 144.
    EXPECT_NEAR(circles[0].radius, 144, 1e-9);
}

TEST(CirclePacker, SecondCircleTakesTheFirstFreeSpiralPosition)
{
    const auto nodes = items({300, 100});
    const auto circles = CirclePacker::pack(nodes, QRectF(0, 0, 400, 300));
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0].node, nodes[0]);
    EXPECT_NEAR(circles[0].center.x(), 200.0, 0.05);
    // The group fills the inset height exactly: 96.5 - 90.5 = 6 at the top and 241.8 + 52.2 = 294
    // at the bottom. The radii keep the ratio sqrt(300 / 100), about 1.73.
    EXPECT_NEAR(circles[0].center.y(), 96.5, 0.05);
    EXPECT_NEAR(circles[0].radius, 90.5, 0.05);
    EXPECT_NEAR(circles[1].center.x(), 181.1, 0.05);
    EXPECT_NEAR(circles[1].center.y(), 241.8, 0.05);
    EXPECT_NEAR(circles[1].radius, 52.2, 0.05);
}

TEST(CirclePacker, InputsThatCannotBePackedGiveNoCircles)
{
    struct Case {
        const char* name;
        std::vector<qint64> sizes;
        QRectF rect;
    };
    // The two narrow rectangles have nothing left after the inset of 6 on each side. In the NaN
    // case width and height are fine, so a check of the size alone would let it through.
    const std::vector<Case> cases = {
        {"no items", {}, {0, 0, 400, 300}},
        {"only empty and negative items", {0, -1, 0}, {0, 0, 400, 300}},
        {"two points wide", {10, 5}, {0, 0, 2, 300}},
        {"two points high", {10, 5}, {0, 0, 400, 2}},
        {"negative height", {10, 5}, {0, 300, 400, -300}},
        {"infinite width", {10, 5}, {0, 0, inf, 300}},
        {"NaN origin", {10, 5}, {0, notANumber, 400, 300}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(CirclePacker::pack(items(c.sizes), c.rect).empty()) << c.name;
    }
}

TEST(CirclePacker, OnlyTheFirstFortyUsableItemsGetCircles)
{
    // Ten empty items come first to show that they do not use up any of the forty places. The
    // usable ones are items 10 to 54, of which 10 to 49 are kept.
    std::vector<qint64> sizes(10, 0);
    for (int i = 0; i < 45; ++i) {
        sizes.push_back(100 - i);
    }
    sizes.push_back(1000000); // larger than all, but the 56th item
    const auto nodes = items(sizes);
    const QRectF rect(0, 0, 900, 600);
    const auto circles = CirclePacker::pack(nodes, rect);
    ASSERT_EQ(circles.size(), 40u);
    EXPECT_EQ(circles.front().node, nodes[10]);
    EXPECT_EQ(circles.back().node, nodes[49]);
    expectSoundPacking(nodes, rect, circles);
}

TEST(CirclePacker, TinyItemsBesideAHugeOneStillGetTheMinimumRadius)
{
    const auto nodes = items({1000000000, 1, 1, 1});
    const QRectF rect(0, 0, 800, 600);
    const auto circles = CirclePacker::pack(nodes, rect);
    ASSERT_EQ(circles.size(), 4u);
    // Before fitting the small ones are 8 points; fitting scales all alike.
    const double scale = circles[1].radius / 8;
    // The huge item has a natural radius of about 331.7, while half the inset height is 294, so
    // the group must shrink.
    EXPECT_LT(scale, 1);
    EXPECT_NEAR(circles[2].radius, circles[1].radius, 1e-9);
    EXPECT_NEAR(circles[3].radius, circles[1].radius, 1e-9);
    expectSoundPacking(nodes, rect, circles);
}

TEST(CirclePacker, CirclesNeverOverlapAfterFitting)
{
    std::mt19937 rng(99);
    const std::vector<QRectF> rects = {
        {0, 0, 400, 300}, {0, 0, 900, 600}, {-200, 40, 1280, 720}, {0, 0, 3840, 2160},
        {0, 0, 5000, 400}, {0, 0, 300, 5000}, {0, 0, 60, 60},
    };
    // Sixty items go past the limit of forty. In the 60 x 60 rectangle, forty circles of 8 points
    // would cover about 8042 square points where the inset leaves 2304, so they have to shrink a
    // lot.
    for (int count : {1, 2, 5, 12, 40, 60}) {
        for (const QRectF& rect : rects) {
            SCOPED_TRACE(testing::Message() << count << " items in " << rect.width() << " x " << rect.height());
            const auto nodes = items(qvtest::randomSizes(rng, count));
            expectSoundPacking(nodes, rect, CirclePacker::pack(nodes, rect));
        }
    }
}

TEST(CirclePacker, ManyEqualItemsInALargeStageFindRoomWithoutOverlap)
{
    // Forty equal items in a large stage crowd the first turns of the spiral:
    // some circles only find room further out, and none may sit on another.
    for (const QRectF& rect : {QRectF(0, 0, 3840, 2160), QRectF(0, 0, 2560, 1440), QRectF(0, 0, 1600, 1000)}) {
        SCOPED_TRACE(testing::Message() << rect.width() << " x " << rect.height());
        // In the 3840 x 2160 stage each of the forty has a natural radius of about 218 before
        // fitting.
        const auto nodes = items(std::vector<qint64>(40, 500));
        expectSoundPacking(nodes, rect, CirclePacker::pack(nodes, rect));
    }
}
