// A form's window moved to a monitor of another scale: Wine cannot set up monitors of two DPIs,
// so the system's message is sent as Windows sends it.
#include "form_testing.h"
#include "forms/winapi/windows/region_rects.h"

#include <gtest/gtest.h>

#include <vector>

// What the system itself answers, in the screen's pixels, beside what the program is told.
#undef GetWindowRect
#undef GetWindowRgn

namespace {

using namespace formtest;

std::vector<forms::Rect> ScreenRegion(HWND window)
{
    const HRGN region = CreateRectRgn(0, 0, 0, 0);
    std::vector<forms::Rect> rects;
    if (GetWindowRgn(window, region) != ERROR)
        rects = forms::winapi::RegionRects(region);
    DeleteObject(region);
    return rects;
}

TEST(Win32Scale, AMoveToAMonitorOfAnotherScaleRescalesTheWindowItsShapeAndItsDrawing)
{
    forms::FormDefinition d = Definition(20, 10, 40, 30);
    d.AutoRedraw = true;
    forms::Form form(d);
    form.SetPicture(TestPicture());
    const HWND window = form.hWnd();
    // The program's region: a rectangle of its pixels and a hole in it.
    const HRGN shape = CreateRectRgn(2, 1, 18, 9);
    const HRGN hole = CreateRectRgn(6, 4, 8, 6);
    CombineRgn(shape, shape, hole, RGN_XOR);
    DeleteObject(hole);
    ASSERT_NE(SetWindowRgn(window, shape, TRUE), 0);
    form.SetFillColor(Fill);
    form.Circle(10, 5, 3, Outline);
    const std::vector<forms::Color> before = Points(form, 20, 10);

    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    // As Windows suggests it at 150 %: the same corner, the size times the scale.
    const RECT suggested{outer.left, outer.top, outer.left + 30, outer.top + 15};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));

    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.right - outer.left, 30) << "the suggested size is taken";
    EXPECT_EQ(outer.bottom - outer.top, 15);
    RECT program{};
    ASSERT_TRUE(LogicalGetWindowRect(window, &program));
    EXPECT_EQ(program.right - program.left, 20) << "the program still counts its own pixels";
    EXPECT_EQ(program.bottom - program.top, 10);
    EXPECT_EQ(form.ScaleWidth(), 20);
    EXPECT_EQ(form.ScaleHeight(), 10);
    EXPECT_EQ(Points(form, 20, 10), before) << "what Point reads is the program's pixels, drawing included";

    // Its shape at the screen's edges: ceil(e * 1.5 - 0.5) for each edge.
    std::vector<forms::Rect> rects = ScreenRegion(window);
    const auto covers = [&rects](int x, int y) {
        for (const forms::Rect& r : rects)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return true;
        return false;
    };
    EXPECT_FALSE(covers(2, 1));   // program pixel 1 of the frame's edge, outside
    EXPECT_TRUE(covers(3, 1));    // program pixel (2, 1) begins at screen pixel 3, 1
    EXPECT_TRUE(covers(26, 12));  // program pixel (17, 8) ends at screen pixel 26, 12
    EXPECT_FALSE(covers(27, 12));
    EXPECT_FALSE(covers(26, 13));
    EXPECT_FALSE(covers(9, 6));   // the hole: program pixels 6..7 are screen pixels 9..11
    EXPECT_FALSE(covers(11, 8));
    EXPECT_TRUE(covers(12, 6));

    // Back at 96 dpi, everything is as it was.
    const RECT back{outer.left, outer.top, outer.left + 20, outer.top + 10};
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&back));
    ASSERT_TRUE(GetWindowRect(window, &outer));
    EXPECT_EQ(outer.right - outer.left, 20);
    rects = ScreenRegion(window);
    EXPECT_TRUE(covers(2, 1));
    EXPECT_FALSE(covers(6, 4));
    EXPECT_EQ(Points(form, 20, 10), before);
}

} // namespace
