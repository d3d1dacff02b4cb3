/*
 * Checks the treemap layout in two ways: small inputs against rectangles worked out by hand, and
 * larger or awkward ones against rules that hold for whatever sizes go in. The tests build nodes
 * with the fixtures, pass them with a rectangle to the static layout call and examine the returned
 * tiles. One helper compares a single rectangle within a tolerance; the other derives the expected
 * nodes and area shares from the input itself, so it needs no expected coordinates. No state is
 * kept from one test to the next.
 */
#include "core/layout/SquarifiedTreemap.hpp"

#include "LayoutFixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qv::SquarifiedTreemap;
using qv::TreemapRect;
using qvtest::item;
using qvtest::items;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// NaN compares false with every number, so a limit written as "width <= 1" does not catch it; the
// rejection test therefore covers it apart from infinity.
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// The tolerance is absolute, in the rectangle's own units: the worked example passes 0.01 because
// its expected values are rounded to two decimals, the exact cases pass 1e-9.
void expectRect(const QRectF& actual, const QRectF& expected, double tolerance, const char* what)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
    EXPECT_NEAR(actual.width(), expected.width(), tolerance) << what;
    EXPECT_NEAR(actual.height(), expected.height(), tolerance) << what;
}

// Checks what every treemap must hold: one tile per item of positive size in
// item order, inside the rectangle, no two overlapping, each tile's share of
// the rectangle equal to its item's share of the total, the whole covered.
void expectSoundTiling(const std::vector<qv::DiskNodePtr>& nodes, const QRectF& rect,
                       const std::vector<TreemapRect>& tiles)
{
    std::vector<qv::DiskNodePtr> kept;
    long double total = 0;
    for (const auto& n : nodes) {
        if (n->allocatedSize >= 1) {
            kept.push_back(n);
            // Summed in floating point because the sizes may add up to more than qint64 holds, as
            // in the test near the integer limit.
            total += n->allocatedSize;
        }
    }
    // Fatal, since the loops below index both lists together. It ends only this helper, not the
    // calling test, so a caller that goes on to index the tiles has to check their number itself.
    ASSERT_EQ(tiles.size(), kept.size());
    // Normalised coordinates keep enormous rectangles comparable.
    const auto norm = [&](const QRectF& r) {
        return QRectF((r.x() - rect.x()) / rect.width(), (r.y() - rect.y()) / rect.height(), r.width() / rect.width(),
                      r.height() / rect.height());
    };
    double covered = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const TreemapRect& t = tiles[i];
        ASSERT_EQ(t.node, kept[i]) << "tile " << i << " out of order";
        EXPECT_EQ(t.id, kept[i]->id);
        const QRectF n = norm(t.rect);
        EXPECT_GT(t.rect.width(), 0);
        EXPECT_GT(t.rect.height(), 0);
        // Cut to the rectangle: not even a rounding error may reach outside.
        EXPECT_GE(t.rect.left(), rect.left()) << "tile " << i;
        EXPECT_GE(t.rect.top(), rect.top()) << "tile " << i;
        EXPECT_LE(t.rect.left() + t.rect.width(), rect.left() + rect.width()) << "tile " << i;
        EXPECT_LE(t.rect.top() + t.rect.height(), rect.top() + rect.height()) << "tile " << i;
        const double expectedShare = static_cast<double>(kept[i]->allocatedSize / total);
        // The fixed 1e-9 leaves room for rounding on tiny shares, the relative part on large ones.
        EXPECT_NEAR(n.width() * n.height(), expectedShare, 1e-9 + expectedShare * 1e-9) << "tile " << i;
        covered += n.width() * n.height();
    }
    // Shares adding up to 1, with every tile inside and no two overlapping, leave no room for a
    // hole.
    EXPECT_NEAR(covered, 1.0, 1e-9);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const QRectF a = norm(tiles[i].rect);
        for (size_t j = i + 1; j < tiles.size(); ++j) {
            const QRectF b = norm(tiles[j].rect);
            // Each extent is negative for tiles that lie apart and zero for tiles that touch.
            // Rounding can turn a shared edge into a sliver, so up to 1e-12 of the whole area is
            // allowed.
            const double ow = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
            const double oh = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
            if (ow > 0 && oh > 0) {
                EXPECT_LT(ow * oh, 1e-12) << "tiles " << i << " and " << j << " overlap";
            }
        }
    }
}

} // namespace

TEST(SquarifiedTreemap, LaysOutTheWorkedExampleRowByRow)
{
    // The sizes add up to 24 over 240,000 square points, 10,000 per unit. The two 6s fill the
    // 400-high left side: 120,000 / 400 = 300 wide, 200 high each. In the 300 x 400 left over, 4
    // and 3 share a row 70,000 / 300 = 233.33 high. Then 2, 2 and 1 stand alone, 166.67 high:
    // pairing the 2s would make tiles of 120 x 83.33 x 2 in area, with sides 240 and 83.33,
    // further from square than 120 by 166.67.
    const auto nodes = items({6, 6, 4, 3, 2, 2, 1});
    const auto tiles = SquarifiedTreemap::layout(nodes, QRectF(0, 0, 600, 400));
    const std::vector<QRectF> expected = {
        {0, 0, 300, 200},           {0, 200, 300, 200},           {300, 0, 171.43, 233.33},
        {471.43, 0, 128.57, 233.33}, {300, 233.33, 120, 166.67}, {420, 233.33, 120, 166.67},
        {540, 233.33, 60, 166.67},
    };
    ASSERT_EQ(tiles.size(), expected.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
        // The pointer from qPrintable refers to a temporary that lives until the end of this full
        // expression, long enough for the call.
        expectRect(tiles[i].rect, expected[i], 0.01, qPrintable(QStringLiteral("tile %1").arg(i)));
        EXPECT_EQ(tiles[i].node, nodes[i]);
    }
}

TEST(SquarifiedTreemap, InputsThatCannotBeLaidOutGiveNoTiles)
{
    struct Case {
        const char* name;
        std::vector<qint64> sizes;
        QRectF rect;
    };
    // A side of exactly 1 gives no tiles, while the many-shapes test lays out sides of 1.5, so the
    // limit lies between them or at 1 itself.
    const std::vector<Case> cases = {
        {"no items", {}, {0, 0, 600, 400}},
        {"only empty and negative items", {0, -5, 0}, {0, 0, 600, 400}},
        {"one point wide", {5, 3}, {0, 0, 1, 400}},
        {"one point high", {5, 3}, {0, 0, 600, 1}},
        {"zero size", {5, 3}, {10, 10, 0, 0}},
        {"negative width", {5, 3}, {600, 0, -600, 400}},
        {"infinite width", {5, 3}, {0, 0, kInfinity, 400}},
        {"NaN height", {5, 3}, {0, 0, 600, kNotANumber}},
        {"NaN origin", {5, 3}, {kNotANumber, 0, 600, 400}},
        {"infinite origin", {5, 3}, {0, -kInfinity, 600, 400}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SquarifiedTreemap::layout(items(c.sizes), c.rect).empty()) << c.name;
    }
}

TEST(SquarifiedTreemap, SingleItemFillsTheRectangle)
{
    const QRectF rect(12.5, -40, 333, 77);
    const auto tiles = SquarifiedTreemap::layout(items({42}), rect);
    ASSERT_EQ(tiles.size(), 1u);
    expectRect(tiles[0].rect, rect, 1e-9, "single tile");
}

TEST(SquarifiedTreemap, ItemsOfNoSizeGetNoTileAndTakeNoSpace)
{
    // The positive sizes are 8, 4 and 4, so the 8 gets 8/16 of 400 x 200, a 200 x 200 square.
    const auto nodes = items({0, 8, -3, 4, 0, 4});
    const QRectF rect(0, 0, 400, 200);
    const auto tiles = SquarifiedTreemap::layout(nodes, rect);
    expectSoundTiling(nodes, rect, tiles);
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].node, nodes[1]);
    expectRect(tiles[0].rect, QRectF(0, 0, 200, 200), 1e-9, "the 8-byte item takes half");
}

TEST(SquarifiedTreemap, MinimumAreaDropsNothing)
{
    // Each 1-byte item gets about 0.06 square points of 60,000, far below the minimum of 500
    // passed below, yet keeps its tile and its place.
    const auto nodes = items({1000000, 1, 1});
    const QRectF rect(0, 0, 300, 200);
    const auto plain = SquarifiedTreemap::layout(nodes, rect);
    const auto withMin = SquarifiedTreemap::layout(nodes, rect, 500);
    ASSERT_EQ(withMin.size(), 3u);
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(withMin[i].rect, plain[i].rect);
    }
}

TEST(SquarifiedTreemap, TilesStayInsideAndProportionalForManyShapes)
{
    // The fixed seed starts the generator from the same state on each run, so a failure can be
    // repeated.
    std::mt19937 rng(1234);
    // The last rectangle's area, 1e400, is beyond the range of a double, so multiplying its sides
    // gives infinity.
    const std::vector<QRectF> rects = {
        {0, 0, 600, 400}, {0, 0, 400, 600}, {-50, -30, 300, 900}, {7.25, 3.5, 1919, 1079},
        {0, 0, 2000, 1.5}, {0, 0, 1.5, 2000}, {0, 0, 1e200, 1e200},
    };
    for (int count : {2, 7, 40, 121, 500}) {
        const auto nodes = items(qvtest::randomSizes(rng, count));
        for (const QRectF& rect : rects) {
            SCOPED_TRACE(testing::Message() << count << " items in " << rect.width() << " x " << rect.height());
            expectSoundTiling(nodes, rect, SquarifiedTreemap::layout(nodes, rect));
        }
    }
}

TEST(SquarifiedTreemap, EqualItemsMakeGridsAndTiesGoToTheLongerRow)
{
    struct Case {
        const char* name;
        std::vector<qint64> sizes;
        QRectF rect;
        std::vector<QRectF> tiles;
    };
    // With three items in 200 x 300, one alone would be 200 x 100 and two together 100 x 200 each.
    // Both have a side ratio of 2, and the tie goes to the pair.
    const std::vector<Case> cases = {
        {"four in a square", {1, 1, 1, 1}, {0, 0, 100, 100},
         {{0, 0, 50, 50}, {0, 50, 50, 50}, {50, 0, 50, 50}, {50, 50, 50, 50}}},
        // The first row of one or of two items is equally good: it takes two.
        {"four in a tall rectangle", {1, 1, 1, 1}, {0, 0, 100, 200},
         {{0, 0, 50, 100}, {50, 0, 50, 100}, {0, 100, 50, 100}, {50, 100, 50, 100}}},
        {"three in a tall rectangle", {1, 1, 1}, {0, 0, 200, 300},
         {{0, 0, 100, 200}, {100, 0, 100, 200}, {0, 200, 200, 100}}},
    };
    for (const Case& c : cases) {
        const auto tiles = SquarifiedTreemap::layout(items(c.sizes), c.rect);
        ASSERT_EQ(tiles.size(), c.tiles.size()) << c.name;
        for (size_t i = 0; i < tiles.size(); ++i) {
            expectRect(tiles[i].rect, c.tiles[i], 1e-9, c.name);
        }
    }
}

TEST(SquarifiedTreemap, SizesNearTheIntegerLimitDoNotOverflow)
{
    // The first two sizes alone exceed qint64. The shares still come out at about 0.4, 0.4 and
    // 0.2.
    const qint64 huge = std::numeric_limits<qint64>::max();
    const auto nodes = items({huge, huge, huge / 2});
    const QRectF rect(0, 0, 500, 200);
    const auto tiles = SquarifiedTreemap::layout(nodes, rect);
    expectSoundTiling(nodes, rect, tiles);
}
