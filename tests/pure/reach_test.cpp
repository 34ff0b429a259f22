#include "forms/reach.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace {

using forms::IntoArea;

// For comparing and showing: RECT has no operators of its own.
std::array<LONG, 4> Sides(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

struct Case {
    const char* what;
    RECT window, area, expected;
};

TEST(IntoArea, MovesTheWholeWindowIntoTheArea)
{
    const RECT screen{0, 0, 1920, 1080};
    const RECT leftMonitor{-1280, -200, 0, 824};  // left of the primary, its top higher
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
    constexpr LONG Max = std::numeric_limits<std::int32_t>::max();
    constexpr LONG Min = std::numeric_limits<std::int32_t>::min();
    const RECT lowest{Min, Min, Min + 1920, Min + 1080};
    const RECT highest{Max - 1920, Max - 1080, Max, Max};
    EXPECT_EQ(Sides(IntoArea({Max - 160, Max - 200, Max, Max}, lowest)),
              Sides({Min + 1760, Min + 880, Min + 1920, Min + 1080}));
    EXPECT_EQ(Sides(IntoArea({Min, Min, Min + 160, Min + 200}, highest)),
              Sides({Max - 1920, Max - 1080, Max - 1760, Max - 880}));
    const RECT everything{Min, Min, Max, Max};
    EXPECT_EQ(Sides(IntoArea({5, 6, 7, 8}, everything)), Sides({5, 6, 7, 8}));
}

} // namespace
