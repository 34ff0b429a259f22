#include "forms/virtual_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

using forms::Point;
using forms::Rect;
namespace {

using forms::DesktopScale;
using forms::VirtualScreen;

std::array<std::int32_t, 2> Pair(const Point& p)
{
    return {p.x, p.y};
}

std::array<std::int32_t, 4> Sides(const Rect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

TEST(DesktopScale, ReadsTheToolkitsSettingsInTheirOrder)
{
    struct Case {
        const char* what;
        const char *gdk, *qt, *resources;
        std::int32_t expected;
    };
    const char* const dpi192 = "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n";
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, 1},
        {"no resources of the kind", nullptr, nullptr, "Xcursor.size:\t24\n", 1},
        {"96 dpi", nullptr, nullptr, "Xft.dpi:\t96\n", 1},
        {"192 dpi", nullptr, nullptr, dpi192, 2},
        {"288 dpi, the last line without its end", nullptr, nullptr, "Xft.dpi: 288", 3},
        {"120 dpi rounds down", nullptr, nullptr, "Xft.dpi:\t120\n", 1},
        {"144 dpi, a half, rounds up", nullptr, nullptr, "Xft.dpi:\t144\n", 2},
        {"a fraction of a dpi", nullptr, nullptr, "Xft.dpi:\t191.5\n", 2},
        {"below 96 dpi stays whole", nullptr, nullptr, "Xft.dpi:\t48\n", 1},
        {"an unreadable dpi", nullptr, nullptr, "Xft.dpi:\tlarge\n", 1},
        {"a longer name is another resource", nullptr, nullptr, "Xft.dpix:\t192\n", 1},
        {"GDK_SCALE", "2", nullptr, nullptr, 2},
        {"GDK_SCALE before the rest", "3", "2", dpi192, 3},
        {"GDK_SCALE 1 undoes the dpi", "1", nullptr, dpi192, 1},
        {"GDK_SCALE not whole: the next one counts", "1.5", nullptr, dpi192, 2},
        {"GDK_SCALE 0: the next one counts", "0", "3", nullptr, 3},
        {"GDK_SCALE empty", "", nullptr, nullptr, 1},
        {"GDK_SCALE not a number", "two", nullptr, nullptr, 1},
        {"QT_SCALE_FACTOR", nullptr, "2", nullptr, 2},
        {"QT_SCALE_FACTOR before the dpi", nullptr, "1", dpi192, 1},
        {"QT_SCALE_FACTOR 1.5 rounds up", nullptr, "1.5", nullptr, 2},
        {"QT_SCALE_FACTOR 1.25 rounds down", nullptr, "1.25", nullptr, 1},
        {"QT_SCALE_FACTOR below 1 stays whole", nullptr, "0.5", nullptr, 1},
        {"QT_SCALE_FACTOR negative: the dpi counts", nullptr, "-2", dpi192, 2},
        {"absurd scales stop at 8", "1000", nullptr, nullptr, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopScale(c.gdk, c.qt, c.resources), c.expected) << c.what;
}

TEST(VirtualScreen, CountsFromThePrimaryMonitorsCorner)
{
    struct Case {
        const char* what;
        Point primary;
        std::int32_t scale;
        Point server, program;
    };
    const Case cases[] = {
        {"primary at the origin: unchanged", {0, 0}, 1, {565, 40}, {565, 40}},
        {"on a primary right of another monitor", {1024, 0}, 1, {1589, 0}, {565, 0}},
        {"on the monitor left of the primary: negative", {1024, 0}, 1, {424, 300}, {-600, 300}},
        {"above the primary", {0, 600}, 1, {10, 100}, {10, -500}},
        {"scaled by 2", {0, 0}, 2, {490, 100}, {245, 50}},
        {"scaled, right of another monitor", {1024, 0}, 2, {1514, 0}, {245, 0}},
        {"scaled, left of the primary", {1024, 0}, 2, {324, 200}, {-350, 100}},
    };
    for (const Case& c : cases) {
        const VirtualScreen screen(c.primary, c.scale);
        EXPECT_EQ(Pair(screen.ToProgram(c.server)), Pair(c.program)) << c.what;
        EXPECT_EQ(Pair(screen.ToServer(c.program)), Pair(c.server)) << c.what;
    }
}

TEST(VirtualScreen, ScaledPointsFallInTheProgramPixelThatHoldsThem)
{
    const VirtualScreen screen({1024, 0}, 2);
    const struct {
        Point server, program;
    } cases[] = {
        {{1025, 1}, {0, 0}},
        {{1023, -1}, {-1, -1}},  // rounded down, not toward 0
        {{1022, -2}, {-1, -1}},
        {{1021, 3}, {-2, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pair(screen.ToProgram(c.server)), Pair(c.program)) << c.server.x << "," << c.server.y;
}

TEST(VirtualScreen, MonitorsSideBySideStaySideBySide)
{
    const VirtualScreen screen({1024, 0}, 2);
    // A 1023-pixel monitor left of the primary: its edges move alike, so no gap opens.
    const Rect left = screen.ToProgram(Rect{1, 0, 1024, 768});
    const Rect primary = screen.ToProgram(Rect{1024, 0, 2304, 800});
    EXPECT_EQ(Sides(left), Sides(Rect{-512, 0, 0, 384}));
    EXPECT_EQ(Sides(primary), Sides(Rect{0, 0, 640, 400}));
    EXPECT_EQ(screen.ToServer(150), 300);
    EXPECT_EQ(screen.ToProgram(301), 150);
}

TEST(VirtualScreen, ExtremeCoordinatesSaturate)
{
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    const VirtualScreen screen({-1000, 1000}, 8);
    EXPECT_EQ(Pair(screen.ToServer({Max, Min})), Pair({Max, Min}));
    EXPECT_EQ(Pair(screen.ToProgram(Point{Min, Max})), Pair({(Min + 1000) / 8, (Max - 1000) / 8}));
    EXPECT_EQ(Pair(screen.ToProgram(Point{Min + 1, 0})), Pair({(Min + 1000) / 8, -125}));
    EXPECT_EQ(VirtualScreen({0, 0}, 0).Scale(), 1);
    EXPECT_EQ(VirtualScreen({0, 0}, 100).Scale(), 8);
}

} // namespace
