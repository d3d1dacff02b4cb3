// Flame bands and sunburst slices follow the same rules: each item takes a
// part of its parent in proportion to its size, in stored order, with a cap on
// the children shown. One table runs every case through both layouts.
#include "core/layout/FlameLayout.hpp"
#include "core/layout/SunburstLayout.hpp"

#include "LayoutFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>

using qv::FlameLayout;
using qv::SunburstLayout;
using qvtest::folder;
using qvtest::item;
using qvtest::items;

namespace {

// A band or slice as the part [start, end) of the whole.
struct Span {
    // Stays null in the expected spans; the tests compare against the id of the expected node
    // instead.
    QUuid id;
    qv::DiskNodePtr node;
    // Fractions of the whole chart, not of the parent: a child filling the first half of a parent
    // at [0.2, 0.6) has [0.2, 0.4).
    double start = 0;
    double end = 0;
    int depth = 0;
};

// One chart behind a common signature, so that a test can loop over both. The cap maxChildren is
// restated here by hand and has to match what the layout itself applies.
struct Layout {
    const char* name;
    int maxChildren;
    std::function<std::vector<Span>(const qv::DiskNodePtr&, int)> spans;
};

const std::vector<Layout>& layouts()
{
    // Built once, on first use. The order matters, because one test pairs its size lists with the
    // layouts by index.
    static const std::vector<Layout> all = {
        {"flame", 30,
         [](const qv::DiskNodePtr& root, int maxDepth) {
             std::vector<Span> out;
             for (const qv::FlameBand& b : FlameLayout::bands(root, maxDepth).rows) {
                 // Flame bands store a width where sunburst slices store an end, so the end is
                 // computed here.
                 out.push_back({b.id, b.node, b.x, b.x + b.width, b.depth});
             }
             return out;
         }},
        {"sunburst", 24,
         [](const qv::DiskNodePtr& root, int maxDepth) {
             std::vector<Span> out;
             for (const qv::SunburstSlice& s : SunburstLayout::slices(root, maxDepth)) {
                 out.push_back({s.id, s.node, s.start, s.end, s.depth});
             }
             return out;
         }},
    };
    return all;
}

} // namespace

TEST(ProportionalSplit, RootAloneWhenNothingCanBeShownBelowIt)
{
    struct Case {
        const char* name;
        qv::DiskNodePtr root;
        int maxDepth;
    };
    // The sizes of these roots are set by hand where item is used, so a root may be empty above
    // children that are not, or the other way round.
    const std::vector<Case> cases = {
        {"root of zero bytes", item(0, items({5, 5})), 3},
        {"root of negative size", item(-1, items({5})), 3},
        {"depth limit zero", folder(items({5, 5})), 0},
        {"depth limit minus one", folder(items({5, 5})), -1},
        {"depth limit minus four", folder(items({5, 5})), -4},
        {"no children", item(10), 3},
        {"only empty children", item(10, items({0, 0})), 3},
        {"only empty or negative children", item(10, items({0, 0, -2})), 3},
    };
    for (const Layout& layout : layouts()) {
        for (const Case& c : cases) {
            const auto spans = layout.spans(c.root, c.maxDepth);
            // Has to stop the test on failure, since spans[0] is read next.
            ASSERT_EQ(spans.size(), 1u) << layout.name << ": " << c.name;
            EXPECT_EQ(spans[0].node, c.root) << layout.name << ": " << c.name;
            EXPECT_EQ(spans[0].start, 0) << layout.name << ": " << c.name;
            // Compared exactly, without a tolerance: the root must cover the whole chart and not
            // merely come close.
            EXPECT_EQ(spans[0].end, 1) << layout.name << ": " << c.name;
            EXPECT_EQ(spans[0].depth, 0) << layout.name << ": " << c.name;
        }
        // Without a root there is no span at all, whereas an empty root still yields its own.
        EXPECT_TRUE(layout.spans(nullptr, 3).empty()) << layout.name;
    }
}

TEST(ProportionalSplit, ChildrenShareTheParentInStoredOrder)
{
    // Children of 20, a folder of 30 + 10, and 40 side by side; the empty
    // items get nothing wherever they stand.
    constexpr qint64 theFolder = -1;
    struct Case {
        const char* name;
        std::vector<qint64> sizes;
        int maxDepth;
    };
    const std::vector<Case> cases = {
        {"empty item between", {20, 0, theFolder, 40}, 5},
        {"empty items first and between", {0, 20, theFolder, 0, 40}, 3},
    };
    for (const Layout& layout : layouts()) {
        for (const Case& c : cases) {
            const auto inner = folder(items({30, 10}));
            std::vector<qv::DiskNodePtr> children;
            qv::DiskNodePtr twenty, forty;
            for (qint64 size : c.sizes) {
                children.push_back(size == theFolder ? inner : item(size));
                // The nodes are remembered by size because the empty items shift their positions
                // from case to case.
                if (size == 20) {
                    twenty = children.back();
                }
                if (size == 40) {
                    forty = children.back();
                }
            }
            const auto root = folder(children);
            const auto spans = layout.spans(root, c.maxDepth);
            // The sizes add up to 100, so 20 takes 0.2 and the folder of 40 runs from 0.2 to 0.6.
            // Its first child gets 30 / 40 of that, ending at 0.5. The order is depth first: both
            // children of the folder come before its sibling forty. The ids are left empty on
            // purpose.
            const std::vector<Span> expected = {
                {{}, root, 0, 1, 0},
                {{}, twenty, 0, 0.2, 1},
                {{}, inner, 0.2, 0.6, 1},
                {{}, inner->children[0], 0.2, 0.5, 2},
                {{}, inner->children[1], 0.5, 0.6, 2},
                {{}, forty, 0.6, 1.0, 1},
            };
            const std::string where = std::string(layout.name) + ": " + c.name + " ";
            // The loop below indexes spans by the length of expected, so a wrong count must end
            // the test first.
            ASSERT_EQ(spans.size(), expected.size()) << where;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(spans[i].node, expected[i].node) << where << i;
                EXPECT_EQ(spans[i].id, expected[i].node->id) << where << i;
                EXPECT_NEAR(spans[i].start, expected[i].start, 1e-12) << where << i;
                EXPECT_NEAR(spans[i].end, expected[i].end, 1e-12) << where << i;
                EXPECT_EQ(spans[i].depth, expected[i].depth) << where << i;
            }
        }
    }
}

TEST(ProportionalSplit, ShowsOnlyTheFirstChildrenOfPositiveSize)
{
    // Flame bands show 30 children, sunburst slices 24; empty ones do not
    // count, and the largest is cut when it comes too late.
    std::vector<qint64> flameSizes(30, 10);
    // The empty item stands among the first thirty, so counting it by mistake would drop the last
    // band of size 10.
    flameSizes.insert(flameSizes.begin() + 3, 0);
    flameSizes.push_back(1000000);
    std::vector<qint64> sunburstSizes;
    for (int i = 0; i < 30; ++i) {
        sunburstSizes.push_back(i % 3 == 0 ? 0 : 10); // 10 empty, 20 shown ...
    }
    for (int i = 0; i < 6; ++i) {
        sunburstSizes.push_back(10); // ... plus 4 more shown, then 2 cut
    }
    sunburstSizes.push_back(1000000);
    // Same order as layouts(): flame first, then sunburst.
    const std::vector<std::vector<qint64>> sizesFor = {flameSizes, sunburstSizes};
    for (size_t l = 0; l < layouts().size(); ++l) {
        const Layout& layout = layouts()[l];
        const auto children = items(sizesFor[l]);
        const auto spans = layout.spans(folder(children), 1);
        std::vector<qv::DiskNodePtr> expected;
        for (const auto& c : children) {
            // Restates the rule under test: empty items are passed over without counting, and the
            // list closes once the cap is reached.
            if (c->allocatedSize > 0 && expected.size() < static_cast<size_t>(layout.maxChildren)) {
                expected.push_back(c);
            }
        }
        // One more than the cap, because the root has a span too. For the same reason the loop
        // below reads spans[i + 1].
        ASSERT_EQ(spans.size(), static_cast<size_t>(layout.maxChildren) + 1) << layout.name;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(spans[i + 1].node, expected[i]) << layout.name << " " << i;
            // Shown children divide the parent among themselves. The flame folder holds 1000300
            // bytes, yet each band of 10 gets 1/30 of the width, because the item that was cut is
            // left out of the sum.
            EXPECT_NEAR(spans[i + 1].end - spans[i + 1].start, 1.0 / layout.maxChildren, 1e-12) << layout.name;
        }
        // The last shown child reaches the end of the parent, so the children that were cut leave
        // no empty stretch.
        EXPECT_NEAR(spans.back().end, 1.0, 1e-12) << layout.name;
    }
}
