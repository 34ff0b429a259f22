#include "forms/reach.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using forms::Point;
using forms::Rect;
namespace {

using forms::FaceInReach;
using forms::IntoArea;
using forms::PlaceOnMonitors;
using forms::ReachablePlace;
using forms::WorkAreasFor;

// For comparing and showing: Rect has no operators of its own.
std::array<std::int32_t, 4> Sides(const Rect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

struct Case {
    const char* what;
    Rect window, area, expected;
};

TEST(IntoArea, MovesTheWholeWindowIntoTheArea)
{
    const Rect screen{0, 0, 1920, 1080};
    const Rect leftMonitor{-1280, -200, 0, 824};  // left of the primary, its top higher
    const Case cases[] = {
        {"inside stays", {100, 200, 260, 400}, screen, {100, 200, 260, 400}},
        {"exactly filling stays", screen, screen, screen},
        {"touching the far edges stays", {1760, 880, 1920, 1080}, screen, {1760, 880, 1920, 1080}},
        {"off the left", {-50, 200, 110, 400}, screen, {0, 200, 160, 400}},
        {"off the right", {1800, 200, 1960, 400}, screen, {1760, 200, 1920, 400}},
        {"off the top", {100, -30, 260, 170}, screen, {100, 0, 260, 200}},
        {"off the bottom", {100, 1000, 260, 1200}, screen, {100, 880, 260, 1080}},
        {"far beyond the bottom right", {5000, 3000, 5160, 3200}, screen, {1760, 880, 1920, 1080}},
        {"far beyond the top left", {-9000, -9000, -8840, -8800}, screen, {0, 0, 160, 200}},
        {"wider: left edge in", {1000, 100, 3000, 300}, screen, {0, 100, 2000, 300}},
        {"wider from the left", {-3000, 100, -1000, 300}, screen, {0, 100, 2000, 300}},
        {"taller: top edge in", {100, -500, 260, 1500}, screen, {100, 0, 260, 2000}},
        {"larger both ways", {700, 900, 3700, 2900}, screen, {0, 0, 3000, 2000}},
        {"on a monitor left of the primary", {-1000, 0, -840, 200}, leftMonitor, {-1000, 0, -840, 200}},
        {"over onto the primary", {-100, 100, 60, 300}, leftMonitor, {-160, 100, 0, 300}},
        {"above the left monitor", {-1400, -300, -1240, -100}, leftMonitor, {-1280, -200, -1120, 0}},
        {"wider than the left monitor", {-500, 0, 1500, 200}, leftMonitor, {-1280, 0, 720, 200}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sides(IntoArea(c.window, c.area)), Sides(c.expected)) << c.what;
}

TEST(IntoArea, ExtremeCoordinatesDoNotOverflow)
{
    // The sanitizers watch the arithmetic; the differences here do not fit in 32 bits.
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    const Rect lowest{Min, Min, Min + 1920, Min + 1080};
    const Rect highest{Max - 1920, Max - 1080, Max, Max};
    EXPECT_EQ(Sides(IntoArea({Max - 160, Max - 200, Max, Max}, lowest)),
              Sides({Min + 1760, Min + 880, Min + 1920, Min + 1080}));
    EXPECT_EQ(Sides(IntoArea({Min, Min, Min + 160, Min + 200}, highest)),
              Sides({Max - 1920, Max - 1080, Max - 1760, Max - 880}));
    const Rect everything{Min, Min, Max, Max};
    EXPECT_EQ(Sides(IntoArea({5, 6, 7, 8}, everything)), Sides({5, 6, 7, 8}));
}

// A face like the program's: an upright oval filling a 150x225 window, one rectangle a row.
std::vector<Rect> Oval()
{
    std::vector<Rect> rows;
    for (std::int32_t y = 0; y < 225; ++y) {
        const double dy = (y + 0.5 - 112.5) / 112.5;
        const auto half = static_cast<std::int32_t>(75 * std::sqrt(1 - dy * dy));
        if (half > 0)
            rows.push_back({75 - half, y, 75 + half, y + 1});
    }
    return rows;
}

Rect At(std::int32_t left, std::int32_t top, std::int32_t width = 150, std::int32_t height = 225)
{
    return {left, top, left + width, top + height};
}

struct PlaceCase {
    const char* what;
    Rect window;
    std::vector<Rect> face;  // empty: the whole window
    std::vector<Rect> areas;
    Rect expected;
};

TEST(ReachablePlace, KeepsAFaceThatCanBeGrabbedAndBringsBackOneThatCannot)
{
    const Rect laptop{0, 0, 1280, 800};
    const Rect underPanel{0, 0, 1280, 770};  // a panel along the bottom
    const Rect rightMonitor{1280, 0, 2560, 1024};
    const std::vector<Rect> oval = Oval();
    const PlaceCase cases[] = {
        // Stored as Top=0, Left=19185: the window's first column on screen, no face in it.
        {"one column of the window on screen", At(1279, 0), oval, {laptop}, At(1130, 0)},
        // Top=-3360: the last row on screen, where the oval has almost no width.
        {"one row of the window on screen", At(565, -224), oval, {laptop}, At(565, 0)},
        // Top=-3300, Left=19125: a 5x5 corner of the window, outside the oval.
        {"a corner of the window on screen", At(1275, -220), oval, {laptop}, At(1130, 0)},
        {"a sliver of the face on screen", At(-140, 300), oval, {laptop}, At(0, 300)},
        {"half the face off the left stays", At(-100, 100), oval, {laptop}, At(-100, 100)},
        {"half the face off the bottom stays", At(400, 700), oval, {laptop}, At(400, 700)},
        {"all on screen stays", At(565, 0), oval, {laptop}, At(565, 0)},
        {"under the panel is out of reach", At(400, 760), oval, {underPanel}, At(400, 545)},
        {"above the panel stays", At(400, 700), oval, {underPanel}, At(400, 700)},
        {"a square window: 32 columns stay", At(-118, 10), {}, {laptop}, At(-118, 10)},
        {"a square window: 31 columns do not", At(-119, 10), {}, {laptop}, At(0, 10)},
        {"a narrow face wholly on screen stays", At(0, 0, 40, 40), {{30, 0, 40, 40}}, {laptop}, At(0, 0, 40, 40)},
        {"a narrow face half off screen", At(-35, 0, 40, 40), {{30, 0, 40, 40}}, {laptop}, At(0, 0, 40, 40)},
        {"a small window needs all its height", At(10, -1, 40, 20), {}, {laptop}, At(10, 0, 40, 20)},
        {"a small window wholly on screen stays", At(10, 0, 40, 20), {}, {laptop}, At(10, 0, 40, 20)},
        {"a window without area, its corner on screen", At(100, 100, 0, 0), {}, {laptop}, At(100, 100, 0, 0)},
        {"a window without area off screen", At(-5, 100, 0, 0), {}, {laptop}, At(0, 100, 0, 0)},
        {"on the second monitor stays", At(1500, 100), oval, {laptop, rightMonitor}, At(1500, 100)},
        {"across two monitors, in reach on one", At(1200, 100), oval, {laptop, rightMonitor}, At(1200, 100)},
        {"far right goes to the nearer monitor", At(5000, 100), oval, {laptop, rightMonitor}, At(2410, 100)},
        {"far left goes to the nearer monitor", At(-5000, 900), oval, {laptop, rightMonitor}, At(0, 575)},
        {"a face of two pieces, neither big enough", At(-130, 0, 150, 225),
         {{0, 0, 140, 225}, {140, 0, 150, 20}, {140, 40, 150, 60}}, {laptop}, At(0, 0)},
        {"without work areas it stays", At(9000, 9000), oval, {}, At(9000, 9000)},
    };
    for (const PlaceCase& c : cases)
        EXPECT_EQ(Sides(ReachablePlace(c.window, c.face, c.areas)), Sides(c.expected)) << c.what;
}

TEST(FaceInReach, NeedsTheSquareInOneWorkAreaNotAcrossTwo)
{
    // 20 columns of a plain 40-wide window on each of two monitors side by side.
    const std::vector<Rect> areas{{0, 0, 1000, 800}, {1000, 0, 2000, 800}};
    EXPECT_FALSE(FaceInReach(At(980, 100, 40, 100), {}, areas));
    EXPECT_TRUE(FaceInReach(At(968, 100, 40, 100), {}, areas));
}

TEST(FaceInReach, ARegionPastTheWindowsEdgeCountsOnlyWithinIt)
{
    // A region reaching beyond the window shows only inside the window.
    const std::vector<Rect> wide{{-100, 0, 200, 40}};
    EXPECT_FALSE(FaceInReach(At(-10, 0, 40, 40), wide, {{0, 0, 1280, 800}}));
    EXPECT_TRUE(FaceInReach(At(-8, 0, 40, 40), wide, {{0, 0, 1280, 800}}));
}

struct MonitorCase {
    const char* what;
    Rect window;
    std::vector<forms::platform::Monitor> monitors;
    Rect expected;
};

TEST(PlaceOnMonitors, AWorkAreaTooSmallForTheWindowCountsAsNone)
{
    const Rect laptop{0, 0, 1280, 1024};
    const Rect rightMonitor{1280, 0, 2560, 1024};
    const Rect corner{1270, 1014, 1280, 1024};   // 10 x 10 at the bottom right
    const Rect strip{0, 1004, 1280, 1024};       // 20 px along the bottom
    const Rect narrow{0, 0, 149, 1024};          // a pixel narrower than the face
    const Rect justHolds{0, 799, 150, 1024};     // the face's size exactly
    const std::vector<Rect> oval = Oval();
    const MonitorCase cases[] = {
        {"a stored place stays where the corner would take it", At(100, 100), {{laptop, corner, true}}, At(100, 100)},
        {"the first start below the corner comes onto the monitor", At(1200, 1014), {{laptop, corner, true}},
         At(1130, 799)},
        {"the first start in the strip comes up onto the monitor", At(565, 1004), {{laptop, strip, true}},
         At(565, 799)},
        {"a stored place stays where the strip would take it", At(565, 300), {{laptop, strip, true}}, At(565, 300)},
        {"a pixel too narrow counts as none", At(400, 300), {{laptop, narrow, true}}, At(400, 300)},
        {"one that just holds the face is kept", At(400, 300), {{laptop, justHolds, true}}, At(0, 799)},
        {"only the monitor whose area is too small", At(1500, 100),
         {{laptop, corner, true}, {rightMonitor, {1280, 0, 2560, 1000}, false}}, At(1500, 100)},
        // Wine keeps the work area it read at its start when the monitor shrinks.
        {"a work area larger than its monitor counts within it", At(1100, 500),
         {{{0, 0, 800, 600}, {0, 0, 1280, 800}, true}}, At(650, 375)},
        {"a sound work area on the other monitor still counts", At(1500, 990),
         {{laptop, corner, true}, {rightMonitor, {1280, 0, 2560, 1000}, false}}, At(1500, 775)},
    };
    for (const MonitorCase& c : cases)
        EXPECT_EQ(Sides(PlaceOnMonitors(c.window, oval, c.monitors)), Sides(c.expected)) << c.what;
}

TEST(WorkAreasFor, ExtremeWindowsDoNotOverflow)
{
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    const Rect laptop{0, 0, 1280, 1024};
    const std::vector<forms::platform::Monitor> monitors{{laptop, {0, 0, 1280, 1000}, true}};
    EXPECT_EQ(Sides(WorkAreasFor({-5, 0, 1275, 1000}, monitors).front()), Sides({0, 0, 1280, 1000}));
    EXPECT_EQ(Sides(WorkAreasFor({0, 0, 1281, 10}, monitors).front()), Sides(laptop));
    EXPECT_EQ(Sides(WorkAreasFor({Min, 0, Max, 10}, monitors).front()), Sides(laptop));
    EXPECT_EQ(Sides(PlaceOnMonitors({Min, Min, Max, Max}, {}, monitors)), Sides({Min, Min, Max, Max}));
}

} // namespace
