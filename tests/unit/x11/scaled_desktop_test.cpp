// A desktop scaled by 2 (GDK_SCALE): the window and what it shows are twice the size that the
// program counts in, and every position the program sees is in its own pixels. The scale is read
// when the connection opens, so each case runs in a process of its own.
#include "support.h"
#include "form_testing.h"
#include "forms/application.h"
#include "forms/form.h"
#include "forms/picture.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include "forms/x11/backend.h"
#include "test_connection.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr forms::Color Red = 0x0000FF, Blue = 0xFF0000, Back = 0x00FF00;

using x11test::Check;
using x11test::failures;

// The shared borderless test form, on a background of this file's own.
forms::FormDefinition Definition(int width, int height, float left, float top)
{
    forms::FormDefinition d = formtest::Definition(width, height, left, top);
    d.BackColor = Back;
    return d;
}

// The window's pixels on the server, as colours of the forms (blue in the high byte).
std::vector<forms::Color> OnScreen(Window id, int width, int height)
{
    Display* display = x11test::Server();
    // What the server asked to be painted is painted.
    for (int i = 0; i < 3; ++i) {
        x11test::Settle();
        forms::DoEvents();
    }
    XImage* image = XGetImage(display, id, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    std::vector<forms::Color> colors;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            colors.push_back(static_cast<forms::Color>(((pixel >> 16) & 0xFF) | (pixel & 0xFF00) | ((pixel & 0xFF) << 16)));
        }
    XDestroyImage(image);
    return colors;
}

POINT ServerPointer()
{
    Display* display = x11test::Server();
    Window root = None, child = None;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &mask);
    return POINT{x, y};
}

// Everything a scaled desktop changes, for one form; the number of failures.
int ScaledForm()
{
    setenv("GDK_SCALE", "2", 1);
    Display* display = x11test::Server();
    const Window root = DefaultRootWindow(display);
    const forms::FormDefinition d = Definition(20, 12, 10, 20);
    forms::Form form(d);
    // Left half red, right half blue: enlarged smoothly, the middle blends.
    std::vector<forms::Color> colors;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            colors.push_back(x < 10 ? Red : Blue);
    form.SetPicture(forms::Picture::FromPixels(20, 12, colors));
    form.Show();
    const Window id = x11test::XWindowOf(form.hWnd());
    x11test::Settle();

    // Size and place: the server's twice the program's.
    Window parent = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, id, &parent, &x, &y, &width, &height, &border, &depth);
    Check(width == 40 && height == 24, "window size (%u, %u), not (40, 24)", width, height);
    Window child = None;
    XTranslateCoordinates(display, id, root, 0, 0, &x, &y, &child);
    Check(x == 20 && y == 40, "window at (%d, %d) on the root, not (20, 40)", x, y);
    Check(form.Left() == 150 && form.Top() == 300, "Left, Top %g, %g, not 150, 300", double{form.Left()}, double{form.Top()});
    Check(form.Width() == 300 && form.ScaleWidth() == 20, "Width %g, ScaleWidth %g", double{form.Width()}, double{form.ScaleWidth()});
    RECT rect{};
    GetWindowRect(form.hWnd(), &rect);
    Check(rect.left == 10 && rect.top == 20 && rect.right == 30 && rect.bottom == 32, "GetWindowRect (%d, %d)-(%d, %d)",
          rect.left, rect.top, rect.right, rect.bottom);
    form.SetLeft(-75);
    x11test::Settle();
    XTranslateCoordinates(display, id, root, 0, 0, &x, &y, &child);
    Check(x == -10 && y == 40, "moved to (%d, %d) on the root, not (-10, 40)", x, y);
    form.SetLeft(150);

    // The pointer in the program's pixels, rounded down. Other tests move it: read where it
    // stays put for the call.
    POINT pointer{}, before{}, after{};
    do {
        before = ServerPointer();
        GetCursorPos(&pointer);
        after = ServerPointer();
    } while (before.x != after.x || before.y != after.y);
    Check(pointer.x == after.x / 2 && pointer.y == after.y / 2, "pointer (%d, %d) for (%d, %d) on the root", pointer.x,
          pointer.y, after.x, after.y);

    // The picture: the program reads its own pixels; the screen shows them enlarged smoothly.
    Check(form.Point(9, 5) == Red && form.Point(10, 5) == Blue, "Point reads the picture's pixels");
    std::vector<forms::Color> shown = OnScreen(id, 40, 24);
    const auto at = [&](int sx, int sy) { return shown[static_cast<std::size_t>(sy * 40 + sx)]; };
    Check(at(0, 0) == Red && at(39, 23) == Blue && at(17, 3) == Red, "the halves are red and blue");
    Check(at(19, 3) != Red && at(19, 3) != Blue && at(20, 3) != Red && at(20, 3) != Blue,
          "the middle does not blend: %06X %06X", at(19, 3), at(20, 3));

    // A circle at the screen's resolution: each screen pixel as a disc of twice the radius
    // about the centre of the program's pixel says.
    form.SetFillColor(0);
    form.Circle(5, 6, 3, 0);
    x11test::Settle();
    shown = OnScreen(id, 40, 24);
    int wrong = 0;
    for (int sy = 0; sy < 24; ++sy)
        for (int sx = 0; sx < 40; ++sx) {
            const double dx = sx - 10.5, dy = sy - 12.5;
            const bool inside = dx * dx + dy * dy <= 36;
            wrong += inside != (at(sx, sy) == 0);
        }
    Check(wrong == 0, "%d screen pixels differ from a disc of radius 6", wrong);
    Check(form.Point(5, 6) == 0 && form.Point(5, 2) == Red, "Point reads the circle in the program's pixels");

    // The region in the program's pixels, the shape in the screen's.
    SetWindowRgn(form.hWnd(), CreateRectRgn(1, 2, 4, 5), TRUE);
    x11test::Settle();
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, id, ShapeBounding, &count, &ordering);
    Check(count == 1 && rects && rects[0].x == 2 && rects[0].y == 4 && rects[0].width == 6 && rects[0].height == 6,
          "the shape is not (2, 4) 6 x 6");
    if (rects)
        XFree(rects);

    Check(forms::Screen.Width() == static_cast<float>(DisplayWidth(display, DefaultScreen(display)) / 2) * 15,
          "the screen's width in the program's pixels");
    return failures;
}

} // namespace

TEST(X11ScaledDesktop, TheWindowIsTwiceTheSizeAndThePositionsStayTheProgramsOwn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own, with its own connection
    EXPECT_EXIT(std::_Exit(ScaledForm()), testing::ExitedWithCode(0), "");
}
