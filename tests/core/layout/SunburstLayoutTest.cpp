#include "core/layout/ChartHitTest.hpp"
#include "core/layout/SunburstLayout.hpp"

#include "LayoutFixtures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>

using qv::ChartHitTest;
using qv::SunburstLayout;
using qv::SunburstRings;
using qv::SunburstSlice;
using qvtest::folder;
using qvtest::item;
using qvtest::items;

namespace {

// The nodes at or above `maxDepth` that the layout shows, depth-first, with
// the 24-children rule, and no cap.
void shownPreorder(const qv::DiskNodePtr& node, int depth, int maxDepth, std::vector<qv::DiskNodePtr>& out)
{
    out.push_back(node);
    if (depth >= maxDepth || node->allocatedSize <= 0) {
        return;
    }
    int shown = 0;
    for (const auto& child : node->children) {
        if (child->allocatedSize > 0 && shown < 24) {
            ++shown;
            shownPreorder(child, depth + 1, maxDepth, out);
        }
    }
}

QPointF pointAt(const QSizeF& size, double radius, double fraction)
{
    const double angle = fraction * 2 * std::numbers::pi - std::numbers::pi / 2;
    return QPointF(size.width() / 2 + radius * std::cos(angle), size.height() / 2 + radius * std::sin(angle));
}

} // namespace

TEST(SunburstLayout, StopsAtTheDepthLimit)
{
    const auto root = qvtest::uniformTree(3, 4);
    for (int maxDepth : {1, 2, 3}) {
        const auto slices = SunburstLayout::slices(root, maxDepth);
        int deepest = 0;
        for (const auto& s : slices) {
            deepest = std::max(deepest, s.depth);
        }
        EXPECT_EQ(deepest, maxDepth);
        EXPECT_EQ(slices.size(), static_cast<size_t>((std::pow(3, maxDepth + 1) - 1) / 2));
    }
}

TEST(SunburstLayout, LargeTreesOpenTheWidestItemsFirstWithUnchangedAngles)
{
    // 20 × 20 × 20 equal leaves: 8,421 nodes within depth 3. Every first- and
    // second-level item fits (421 slices); then second-level items open in
    // walk order, 20 slices each, while they fit: 30 of them, 1,021 slices.
    const auto root = qvtest::uniformTree(20, 3);
    const auto slices = SunburstLayout::slices(root, 3);
    ASSERT_EQ(slices.size(), 1021u);
    std::vector<qv::DiskNodePtr> walk;
    shownPreorder(root, 0, 3, walk);
    size_t w = 0;
    int opened = 0;
    // Index paths give the exact angles each slice has without any cap; the
    // slices are the walk's, in its order, less the unopened items' contents.
    size_t i = 0;
    ASSERT_EQ(slices[i++].node, root);
    ++w;
    for (int a = 0; a < 20; ++a) {
        const auto& sa = slices[i++];
        EXPECT_EQ(sa.node, walk[w++]);
        EXPECT_NEAR(sa.start, a / 20.0, 1e-12);
        EXPECT_NEAR(sa.end, (a + 1) / 20.0, 1e-12);
        for (int b = 0; b < 20; ++b) {
            const auto& sb = slices[i++];
            EXPECT_EQ(sb.node, walk[w++]);
            EXPECT_EQ(sb.depth, 2);
            EXPECT_NEAR(sb.start, a / 20.0 + b / 400.0, 1e-12);
            const bool open = a * 20 + b < 30;
            for (int c = 0; c < 20; ++c, ++w) {
                if (!open) {
                    continue;
                }
                const auto& sc = slices[i++];
                EXPECT_EQ(sc.node, walk[w]);
                EXPECT_EQ(sc.depth, 3);
                EXPECT_NEAR(sc.start, a / 20.0 + b / 400.0 + c / 8000.0, 1e-12);
                EXPECT_NEAR(sc.end, a / 20.0 + b / 400.0 + (c + 1) / 8000.0, 1e-12);
            }
            opened += open ? 1 : 0;
        }
    }
    EXPECT_EQ(i, slices.size());
    EXPECT_EQ(opened, 30);
}

TEST(SunburstLayout, AWideItemIsNeverLeftEmptyWhileANarrowerOneShowsItsContents)
{
    // A home folder: a small folder first whose deep tree alone would fill
    // the cap in a depth-first walk, then the large folders.
    const auto deepSmall = qvtest::uniformTree(8, 4, 1);           // 4,096 bytes in 4,681 items
    const auto media = folder({qvtest::uniformTree(10, 2, 4000), qvtest::uniformTree(10, 2, 3000)}, "media");
    const auto code = folder(items({90000, 80000, 70000}), "code");
    const auto root = folder({deepSmall, media, code}, "home");
    const auto slices = SunburstLayout::slices(root, 7);
    ASSERT_LE(slices.size(), size_t(SunburstLayout::maxSlices));
    std::set<const qv::DiskNode*> drawn;
    for (const auto& slice : slices) {
        drawn.insert(slice.node.get());
    }
    // Both large folders show their children and grandchildren.
    for (const auto& top : {media, code}) {
        for (const auto& child : top->children) {
            EXPECT_TRUE(drawn.count(child.get())) << child->name.toStdString();
        }
    }
    for (const auto& grand : media->children.front()->children) {
        EXPECT_TRUE(drawn.count(grand.get()));
    }
    // No slice is opened while a wider one with contents stays closed.
    double narrowestOpened = 1;
    double widestClosed = 0;
    for (const auto& slice : slices) {
        const bool hasContents = slice.depth < 7 && !slice.node->children.empty();
        const bool opened = std::any_of(slice.node->children.begin(), slice.node->children.end(),
                                        [&](const qv::DiskNodePtr& c) { return drawn.count(c.get()) > 0; });
        if (opened) {
            narrowestOpened = std::min(narrowestOpened, slice.end - slice.start);
        } else if (hasContents) {
            widestClosed = std::max(widestClosed, slice.end - slice.start);
        }
    }
    EXPECT_LE(widestClosed, narrowestOpened * (1 + 1e-9)); // equal arcs differ only by rounding
    // A deeper chart depth draws deeper rings where the cap leaves room.
    EXPECT_EQ(SunburstLayout::levels(SunburstLayout::slices(root, 2)), 2);
    EXPECT_GT(SunburstLayout::levels(slices), 3);
}

TEST(SunburstLayout, AChainDeeperThanTheCapStopsAt1024Slices)
{
    qv::DiskNodePtr node = item(5);
    for (int i = 0; i < 3000; ++i) {
        node = folder({node});
    }
    const auto slices = SunburstLayout::slices(node, 100000);
    ASSERT_EQ(slices.size(), 1024u);
    EXPECT_EQ(slices.back().depth, 1023);
    EXPECT_EQ(slices.back().start, 0);
    EXPECT_EQ(slices.back().end, 1);
}

TEST(SunburstLayout, RingWidthDependsOnTheDeepestSlice)
{
    const QSizeF size(400, 500);
    EXPECT_DOUBLE_EQ(SunburstLayout::ringWidth(size, {}), 90); // no slices: one level
    const auto flat = SunburstLayout::slices(folder(items({3, 2})), 1);
    EXPECT_DOUBLE_EQ(SunburstLayout::ringWidth(size, flat), 90);
    const auto deep = SunburstLayout::slices(qvtest::uniformTree(2, 3), 9);
    EXPECT_DOUBLE_EQ(SunburstLayout::ringWidth(size, deep), 45);
}

TEST(SunburstLayout, TheCentreLabelStaysInsideTheCentreDisc)
{
    const QSizeF size(700, 560);
    for (int depth : {1, 3, 7, 12}) {
        const auto slices = SunburstLayout::slices(qvtest::uniformTree(3, 12), depth);
        const SunburstRings rings = SunburstLayout::rings(size, slices);
        // However many rings, the disc keeps room for a name over a size,
        // and the rings still end at the chart's outer edge.
        EXPECT_GE(rings.centre, SunburstLayout::minimumCentreRadius) << depth;
        EXPECT_GE(rings.centre, SunburstLayout::ringWidth(size, slices)) << depth;
        EXPECT_NEAR(rings.outer(rings.levels), 560 * 0.5 - 20 - 1.5, 1e-9) << depth;
        EXPECT_NEAR(rings.inner(1), rings.centre, 1e-9) << depth;
        // A long name asks for more than the disc: it gets the disc, less the gap.
        const qreal diameter = SunburstLayout::centreDiameter(size, slices, 900);
        EXPECT_NEAR(diameter, 2 * rings.centre - 3, 1e-9) << depth;
        EXPECT_EQ(SunburstLayout::centreDiameter(size, slices, 20), 20) << "a short name keeps its size";
        // A click anywhere on the label selects nothing.
        for (double fraction = 0; fraction < 1; fraction += 1.0 / 64) {
            for (double r : {0.0, diameter / 4, diameter / 2 - 0.01}) {
                EXPECT_EQ(ChartHitTest::sunburst(pointAt(size, r, fraction), size, slices), nullptr)
                    << depth << " " << fraction << " " << r;
            }
        }
    }
    // Without rings the label may use the view, less the margin.
    const auto alone = SunburstLayout::slices(item(5), 4);
    EXPECT_EQ(SunburstLayout::centreDiameter(size, alone, 900), 520);
    EXPECT_EQ(SunburstLayout::centreDiameter(QSizeF(30, 30), alone, 900), 0);
}

TEST(SunburstHitTest, FindsTheRingAndSliceUnderThePoint)
{
    // Root with children 25 % and 75 %; the first child has a child of depth 2.
    const auto grandchild = item(10);
    const auto first = folder({grandchild});
    const auto second = item(30);
    const auto root = folder({first, second});
    const auto slices = SunburstLayout::slices(root, 2);
    const QSizeF size(400, 400); // ring width (200 − 20) / 3 = 60
    struct Case {
        const char* name;
        QPointF point;
        qv::DiskNodePtr expected;
    };
    const std::vector<Case> cases = {
        {"centre disc, 59 from centre", {200, 141}, nullptr},
        {"exact centre", {200, 200}, nullptr},
        {"100 above the centre: depth 1 at fraction 0", {200, 100}, first},
        {"119 from centre: in the gap at the ring's edge", {200, 81}, nullptr},
        {"118.5 from centre: last point of the ring", {200, 81.5}, first},
        {"150 above: depth 2", {200, 50}, grandchild},
        {"150 below: depth 2 where no slice is", {200, 350}, nullptr},
        {"100 below: the second child", {200, 300}, second},
        {"100 right: fraction 0.25 starts the second child", {300, 200}, second},
        {"180 from centre: outside the rings", {20, 200}, nullptr},
        {"far outside", {-1000, -1000}, nullptr},
        {"NaN point", {std::numeric_limits<double>::quiet_NaN(), 10}, nullptr},
        {"infinite point", {std::numeric_limits<double>::infinity(), 10}, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChartHitTest::sunburst(c.point, size, slices), c.expected) << c.name;
    }
}

TEST(SunburstHitTest, FindsNothingWhenTheViewHasNoRoomForRings)
{
    const auto slices = SunburstLayout::slices(folder(items({1, 1})), 1);
    for (const QSizeF& size : {QSizeF(40, 400), QSizeF(400, 30), QSizeF(0, 0), QSizeF(-10, 200)}) {
        for (const QPointF& p : {QPointF(0, 0), QPointF(size.width() / 2, 1), QPointF(5, 5)}) {
            EXPECT_EQ(ChartHitTest::sunburst(p, size, slices), nullptr) << size.width() << " x " << size.height();
        }
    }
    EXPECT_EQ(ChartHitTest::sunburst(QPointF(200, 100), QSizeF(400, 400), {}), nullptr);
}

TEST(SunburstHitTest, EverySliceIsHitInTheMiddleOfItsArc)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 5; ++round) {
        const auto root = qvtest::randomTree(rng, 600, 12);
        const auto slices = SunburstLayout::slices(root, 4);
        for (const QSizeF& size : {QSizeF(800, 600), QSizeF(300, 900)}) {
            const SunburstRings rings = SunburstLayout::rings(size, slices);
            int checked = 0;
            for (const SunburstSlice& s : slices) {
                if (s.depth == 0 || s.end - s.start < 1e-6) {
                    continue;
                }
                const QPointF p = pointAt(size, rings.centre + (s.depth - 0.5) * rings.width, (s.start + s.end) / 2);
                ASSERT_EQ(ChartHitTest::sunburst(p, size, slices), s.node)
                    << "depth " << s.depth << " slice " << s.start << "…" << s.end;
                ++checked;
            }
            EXPECT_GT(checked, 10);
        }
    }
}

TEST(SunburstHitTest, TurnFractionStartsAtTwelveAndGrowsClockwise)
{
    const QPointF c(100, 100);
    struct Case {
        QPointF point;
        double fraction;
    };
    const std::vector<Case> cases = {
        {{100, 0}, 0},     {{200, 100}, 0.25}, {{100, 200}, 0.5},     {{0, 100}, 0.75},
        {{200, 0}, 0.125}, {{0, 0}, 0.875},
    };
    for (const Case& k : cases) {
        EXPECT_NEAR(ChartHitTest::turnFraction(k.point, c), k.fraction, 1e-12) << k.point.x() << "," << k.point.y();
    }
    // Just left of 12 o'clock is almost a whole turn, never a whole one.
    for (double dx : {1e-3, 1e-9, 1e-300}) {
        const double f = ChartHitTest::turnFraction(QPointF(100 - dx, 0), c);
        EXPECT_GE(f, 0);
        EXPECT_LT(f, 1);
    }
}
