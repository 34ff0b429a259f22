// Where a compositing manager runs, the window has alpha: transparent outside its shape, opaque
// inside, whatever the shape becomes; elsewhere it has the root's visual. Whether one runs is
// asked when the connection opens, so each case runs in a process of its own, in which the test
// plays the compositing manager by owning its selection.
#include "support.h"

#include "forms/picture.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using x11test::RegionOf;

constexpr forms::Color Red = 0x0000FF, Blue = 0xFF0000, Black = 0;
constexpr int Width = 10, Height = 6;

using x11test::Check;
using x11test::failures;

unsigned char lastError = 0;
int NoteError(Display*, XErrorEvent* error)
{
    lastError = error->error_code;
    return 0;
}

// The selection that says a compositing manager runs, owned by a window of the test's.
void PlayCompositingManager()
{
    Display* display = x11test::Server();
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, name.c_str(), False), owner, CurrentTime);
    XSync(display, False);
}

struct Shown {
    std::vector<std::string> alpha;    // a character a screen pixel: '#' opaque, '.' transparent, '?' between
    std::vector<forms::Color> colors;  // rows of screen pixels
};

Shown ShownPixels(Window id, int scale)
{
    for (int i = 0; i < 3; ++i) {
        x11test::Settle();
        forms::DoEvents();
    }
    const int w = Width * scale, h = Height * scale;
    XImage* image = XGetImage(x11test::Server(), id, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    Shown shown;
    if (!image) {
        Check(false, "cannot read the window");
        return shown;
    }
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned long alpha = (pixel >> 24) & 0xFF;
            row += alpha == 0xFF ? '#' : alpha == 0 ? '.' : '?';
            shown.colors.push_back(static_cast<forms::Color>(((pixel >> 16) & 0xFF) | (pixel & 0xFF00) |
                                                             ((pixel & 0xFF) << 16)));
        }
        shown.alpha.push_back(row);
    }
    XDestroyImage(image);
    return shown;
}

// The program's rows, each pixel `scale` times across and down.
std::vector<std::string> Enlarged(const std::vector<std::string>& rows, int scale)
{
    std::vector<std::string> out;
    for (const std::string& row : rows) {
        std::string wide;
        for (const char c : row)
            wide.append(static_cast<std::size_t>(scale), c);
        for (int i = 0; i < scale; ++i)
            out.push_back(wide);
    }
    return out;
}

void CheckShown(Window id, int scale, const std::vector<std::string>& expected, const char* when)
{
    const Shown shown = ShownPixels(id, scale);
    const std::vector<std::string> wanted = Enlarged(expected, scale);
    if (shown.alpha != wanted) {
        Check(false, "%s: alpha is not the shape's ('#' opaque, '.' transparent):", when);
        for (std::size_t y = 0; y < shown.alpha.size(); ++y)
            std::fprintf(stderr, "  %s   %s\n", shown.alpha[y].c_str(), wanted[y].c_str());
        return;
    }
    // Opaque pixels show the picture, its left half red and its right blue; the black circle
    // about (1, 4). Beside the middle, a scaled picture blends.
    int wrong = 0;
    for (int y = 0; y < Height * scale; ++y)
        for (int x = 0; x < Width * scale; ++x) {
            const int px = x / scale, py = y / scale;
            if (wanted[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '#' || (px - 1) * (px - 1) + (py - 4) * (py - 4) <= 16 ||
                (scale > 1 && (px == 4 || px == 5)))
                continue;
            wrong += shown.colors[static_cast<std::size_t>(y * Width * scale + x)] != (px < 5 ? Red : Blue);
        }
    Check(wrong == 0, "%s: %d opaque pixels not the picture's colour", when, wrong);
}

// One form through shape changes; its window's colormap.
Colormap ShapedForm(bool composited, int scale)
{
    Display* display = x11test::Server();
    forms::FormDefinition d = formtest::Definition(Width, Height, 10, 20);
    d.AutoRedraw = false;
    forms::Form form(d);
    std::vector<forms::Color> colors;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            colors.push_back(x < 5 ? Red : Blue);
    form.SetPicture(forms::Picture::FromPixels(Width, Height, colors));
    // Shaped before it shows, as the face is.
    SetWindowRgn(form.hWnd(), RegionOf({{0, 0, 10, 2}, {2, 2, 8, 6}}), TRUE);
    form.Show();
    const Window id = x11test::XWindowOf(form.hWnd());

    XWindowAttributes attributes{};
    XGetWindowAttributes(display, id, &attributes);
    if (!composited) {
        Check(attributes.depth == DefaultDepth(display, DefaultScreen(display)) &&
                  attributes.visual == DefaultVisual(display, DefaultScreen(display)) &&
                  attributes.colormap == DefaultColormap(display, DefaultScreen(display)),
              "without a compositing manager the window has depth %d, not the root's visual", attributes.depth);
        return None;
    }
    Check(attributes.depth == 32 && attributes.visual->red_mask == 0xFF0000 && attributes.visual->blue_mask == 0xFF,
          "the window has depth %d, not 32 with alpha", attributes.depth);
    Check(attributes.colormap != DefaultColormap(display, DefaultScreen(display)), "the window has the root's colormap");

    const std::vector<std::string> first = {"##########", "##########", "..######..",
                                            "..######..", "..######..", "..######.."};
    CheckShown(id, scale, first, "shaped, shown");
    // The eyes' circles go through the shape too.
    form.SetFillColor(Black);
    form.Circle(1, 4, 3, Black);
    CheckShown(id, scale, first, "a circle across the shape's edge");

    // What leaves the shape becomes transparent, what enters it shows the picture. Of the same
    // extent, so that the server keeps the window's pixels.
    SetWindowRgn(form.hWnd(), RegionOf({{0, 0, 2, 6}, {8, 0, 10, 6}, {0, 4, 10, 6}}), TRUE);
    CheckShown(id, scale, {"##......##", "##......##", "##......##", "##......##", "##########", "##########"},
               "a new shape");
    SetWindowRgn(form.hWnd(), RegionOf({{4, 0, 10, 6}}), TRUE);
    CheckShown(id, scale, std::vector<std::string>(Height, "....######"), "a smaller one");
    SetWindowRgn(form.hWnd(), CreateRectRgn(0, 0, 0, 0), TRUE);
    CheckShown(id, scale, std::vector<std::string>(Height, ".........."), "an empty shape");
    SetWindowRgn(form.hWnd(), nullptr, TRUE);
    CheckShown(id, scale, std::vector<std::string>(Height, "##########"), "no shape");
    return attributes.colormap;
}

// The number of failures.
int AlphaWindow(bool composited, int scale)
{
    if (scale != 1)
        setenv("GDK_SCALE", std::to_string(scale).c_str(), 1);
    if (composited)
        PlayCompositingManager();
    const Colormap colormap = ShapedForm(composited, scale);
    if (colormap == None)
        return failures;
    // The colormap is the window's own, and goes with it.
    x11test::Settle();
    XSetErrorHandler(&NoteError);
    XColor color{};
    XQueryColor(x11test::Server(), colormap, &color);
    XSync(x11test::Server(), False);
    Check(lastError == BadColor, "the window's colormap outlives it (error %d)", lastError);
    return failures;
}

// Each case on a server of its own: the other tests, running beside it on the shared one, may
// play the compositing manager meanwhile. The process of the case finds the server named.
constexpr char ServerVariable[] = "FORMS_X11_ALPHA_WINDOW_SERVER";

void InAProcessOnItsOwnServer(bool composited, int scale)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* given = std::getenv(ServerVariable);
    pid_t server = 0;
    const std::string name = given ? given : x11test::StartOwnServer(server, {"-screen", "0", "640x480x24"});
    if (name.empty())
        GTEST_SKIP() << "no Xvfb started";
    setenv(ServerVariable, name.c_str(), 1);
    EXPECT_EXIT(
        {
            setenv("DISPLAY", name.c_str(), 1);
            std::_Exit(AlphaWindow(composited, scale));
        },
        testing::ExitedWithCode(0), "");
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        unsetenv(ServerVariable);
    }
}

TEST(X11AlphaWindow, WhereACompositorRunsTheOutsideOfTheShapeIsTransparentAndTheInsideOpaque)
{
    InAProcessOnItsOwnServer(true, 1);
}

TEST(X11AlphaWindow, OnAScaledDesktopTheShapeIsInTheScreensPixels)
{
    InAProcessOnItsOwnServer(true, 2);
}

TEST(X11AlphaWindow, WithoutACompositorTheWindowKeepsTheRootsVisual)
{
    InAProcessOnItsOwnServer(false, 1);
}

} // namespace
