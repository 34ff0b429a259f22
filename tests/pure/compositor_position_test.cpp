#include "forms/compositor_position.h"
#include "tests/case_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using forms::CompositorPosition;
using forms::Point;
using forms::Rect;

struct Case {
    const char* what;
    CompositorPosition pushed;
    std::vector<Rect> server;  // XWayland's monitors in root coordinates
    std::optional<Point> expected;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.what;
}

class CompositorToServer : public testing::TestWithParam<Case> {};

TEST_P(CompositorToServer, LandsOnTheSamePlaceOfTheSameMonitor)
{
    const Case& c = GetParam();
    EXPECT_EQ(forms::ToServer(c.pushed, c.server), c.expected);
}

const Rect Left{0, 0, 1920, 1080}, Right{1920, 0, 3840, 1080};

INSTANTIATE_TEST_SUITE_P(
    Cases, CompositorToServer,
    testing::Values(
        Case{"one monitor at the same size", {{100, 200}, Left}, {Left}, Point{100, 200}},
        Case{"the monitor not told", {{100, 200}, {}}, {Left, Right}, Point{100, 200}},
        Case{"the second of two side by side", {{2000, 10}, Right}, {Left, Right}, Point{2000, 10}},
        // X programs scale themselves: XWayland has each output in pixels, at twice the logical size.
        Case{"scaled by two, the second monitor", {{1000, 300}, {960, 0, 1920, 540}}, {Left, Right}, Point{1920 + 80, 600}},
        Case{"scaled by two, the first monitor", {{10, 20}, {0, 0, 960, 540}}, {Left, Right}, Point{20, 40}},
        // 150 %: 2560 x 1440 pixels, 1707 x 960 logical; a point falls in the pixel that holds it.
        Case{"scaled by one and a half", {{1706, 959}, {0, 0, 1707, 960}}, {{0, 0, 2560, 1440}}, Point{2558, 1438}},
        Case{"a monitor left of the primary", {{-100, 50}, {-1280, 0, 0, 1024}}, {{-1280, 0, 0, 1024}, Left},
             Point{-100, 50}},
        // Scaled by two, the primary on the right or below: XWayland's layout is the logical one
        // at the same scale from the same origin.
        Case{"scaled by two, a monitor left of the primary", {{300, 500}, {0, 0, 640, 512}},
             {{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}}, Point{600, 1000}},
        Case{"scaled by two, the primary right of another", {{700, 10}, {640, 0, 1600, 540}},
             {{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}}, Point{1280 + 120, 20}},
        Case{"scaled by two, a monitor above the primary", {{100, 600}, {0, 540, 960, 1080}},
             {{0, 0, 1920, 1080}, {0, 1080, 1920, 2160}}, Point{200, 1200}},
        // Logical coordinates below zero, where XWayland has the monitor the same way.
        Case{"negative coordinates at one scale", {{-5, -7}, {-1280, -1024, 0, 0}},
             {{-1280, -1024, 0, 0}, Left}, Point{-5, -7}},
        Case{"negative coordinates scaled by two", {{-100, 30}, {-640, 0, 0, 512}},
             {{-1280, 0, 0, 1024}, Left}, Point{-200, 60}},
        // The pixel that holds the point, also left of zero: -1.5 is in the pixel at -2.
        Case{"negative coordinates at one and a half", {{-1, 5}, {-1707, 0, 0, 960}},
             {{-2560, 0, 0, 1440}, {0, 0, 2560, 1440}}, Point{-2, 7}},
        Case{"a monitor the server does not have", {{5000, 10}, {4000, 0, 6000, 1000}}, {Left, Right}, Point{5000, 10}},
        Case{"the edge as the compositor rounds it", {{1920, 1080}, Left}, {Left}, Point{1919, 1079}},
        Case{"beyond any screen", {{1 << 16, 0}, {}}, {Left}, std::nullopt},
        Case{"a monitor of no width", {{10, 10}, {0, 0, 0, 100}}, {Left}, std::nullopt},
        Case{"a monitor upside down", {{10, 10}, {0, 100, 100, 0}}, {Left}, std::nullopt},
        Case{"no server monitors", {{10, 10}, Left}, {}, Point{10, 10}}),
    testcases::NameFromWhat{});

} // namespace
