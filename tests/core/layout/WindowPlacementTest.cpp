// A window is placed inside the free area of the screen, however it was left.

#include "core/layout/WindowPlacement.hpp"

#include <gtest/gtest.h>

using namespace qv;

namespace {

TEST(WindowPlacement, AFrameIsMovedTheLeastToLieInsideTheFreeArea)
{
    // A screen of 1600 × 1000 with a 32-point panel along its top.
    const QRect area(0, 32, 1600, 968);
    const struct {
        const char* name;
        QRect frame;
        QRect expected;
    } cases[] = {
        {"already inside stays", {100, 100, 560, 640}, {100, 100, 560, 640}},
        {"past the right edge", {1300, 100, 560, 640}, {1040, 100, 560, 640}},
        {"past the bottom edge", {100, 600, 560, 640}, {100, 360, 560, 640}},
        {"past both far edges", {1500, 900, 560, 640}, {1040, 360, 560, 640}},
        {"above and left of the screen", {-300, -50, 560, 640}, {0, 32, 560, 640}},
        {"under the panel", {200, 10, 560, 640}, {200, 32, 560, 640}},
        {"on another screen to the right", {2000, 100, 560, 640}, {1040, 100, 560, 640}},
        {"taller than the area keeps its title bar on screen", {100, 500, 560, 1200}, {100, 32, 560, 1200}},
        {"wider than the area keeps its left edge on screen", {400, 100, 1800, 600}, {0, 100, 1800, 600}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowPlacement::inside(c.frame, area), c.expected) << c.name;
    }
    // No known area: the frame is left as it was.
    EXPECT_EQ(WindowPlacement::inside({-300, -50, 560, 640}, QRect()), QRect(-300, -50, 560, 640));
}

TEST(WindowPlacement, ANewWindowOpensCentredOverItsOwnerAndOnScreen)
{
    const QRect area(0, 0, 1366, 768);
    // Centred over a main window in the middle of the screen.
    EXPECT_EQ(WindowPlacement::over({560, 600}, {171, 64, 1024, 640}, area), QRect(403, 84, 560, 600));
    // An owner near the bottom right: the window still fits the screen.
    EXPECT_EQ(WindowPlacement::over({560, 600}, {900, 500, 1024, 640}, area), QRect(806, 168, 560, 600));
    // A screen lower than the window: its top stays reachable.
    EXPECT_EQ(WindowPlacement::over({560, 600}, {0, 0, 1024, 500}, QRect(0, 0, 1024, 500)), QRect(232, 0, 560, 600));
}

TEST(WindowPlacement, AWindowIsMostlyOverItsOwnerWhenMoreThanHalfOfItIs)
{
    const QRect owner(100, 100, 1024, 640);
    const struct {
        const char* name;
        QRect frame;
        bool mostly;
    } cases[] = {
        {"inside", {400, 120, 560, 600}, true},
        {"three quarters over", {704, 120, 560, 600}, true},
        {"half over is not more than half", {844, 120, 560, 600}, false},
        {"a fifth over, the owner moved away", {1012, 120, 560, 600}, false},
        {"apart", {1300, 120, 560, 600}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowPlacement::mostlyOver(c.frame, owner), c.mostly) << c.name;
    }
}

TEST(WindowPlacement, APanelOpenedFromATrayIconLiesWhollyOnScreen)
{
    // 1440 × 900 with a 30-point panel along the bottom (or the top).
    const QRect belowPanel(0, 0, 1440, 870);
    const QRect abovePanel(0, 30, 1440, 870);
    const struct {
        const char* name;
        QPoint anchor;
        QRect area;
        QRect expected;
    } cases[] = {
        {"a tray at the top: below the icon", {700, 30}, abovePanel, {550, 30, 300, 441}},
        {"a tray at the bottom: above the icon", {700, 870}, belowPanel, {550, 429, 300, 441}},
        {"at the bottom right corner: above and inside", {1430, 870}, belowPanel, {1140, 429, 300, 441}},
        {"an icon in the panel itself, below the area", {700, 900}, belowPanel, {550, 429, 300, 441}},
        {"no known area: below the point", {700, 870}, QRect(), {550, 870, 300, 441}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowPlacement::fromAnchor({300, 441}, c.anchor, c.area), c.expected) << c.name;
    }
}

TEST(WindowPlacement, AWindowOpensAtWhatTheScreenHasRoomFor)
{
    const QSize preferred(1280, 800);
    const QSize minimum(1024, 640);
    const struct {
        const char* name;
        QSize room;
        QSize expected;
    } cases[] = {
        {"a large screen keeps the preferred size", {1916, 1040}, {1280, 800}},
        {"a laptop under a panel loses height only", {1358, 708}, {1280, 708}},
        {"a narrow screen loses width only", {1200, 1000}, {1200, 800}},
        {"a screen smaller than the minimum keeps the minimum", {1016, 600}, {1024, 640}},
        {"no known room changes nothing", {}, {1280, 800}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowPlacement::firstSize(preferred, minimum, c.room), c.expected) << c.name;
    }
}

// The main window's least size follows the screen: the whole window, title
// bar included, stays in view on a screen smaller than its minimum, and
// opens at that size there.
TEST(WindowPlacement, TheLeastSizeNeverExceedsTheRoomTheScreenLeaves)
{
    const QSize preferred(1280, 800);
    const QSize minimum(1024, 640);
    const struct {
        const char* name;
        QSize room;
        QSize least;
        QSize first;
    } cases[] = {
        {"a large screen keeps the minimum", {1916, 1040}, {1024, 640}, {1280, 800}},
        {"a 1024 x 640 screen under a title bar", {1016, 612}, {1016, 612}, {1016, 612}},
        {"a screen short of height only", {1358, 600}, {1024, 600}, {1280, 600}},
        {"no known room changes nothing", {}, {1024, 640}, {1280, 800}},
    };
    for (const auto& c : cases) {
        const QSize least = WindowPlacement::minimumWithin(minimum, c.room);
        EXPECT_EQ(least, c.least) << c.name;
        EXPECT_EQ(WindowPlacement::firstSize(preferred, least, c.room), c.first) << c.name;
    }
}

} // namespace
