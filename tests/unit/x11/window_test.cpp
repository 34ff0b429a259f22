// The X window: what the window manager reads of it, its shape and the hints of its position.
#include "support.h"

#include <cstdio>

namespace {

using namespace x11test;

// ---- The window and what the window manager reads of it ----

struct LookCase {
    const char* what;
    std::int16_t borderStyle;
    bool minButton, maxButton, showInTaskbar;
    const wchar_t* caption;
    std::vector<unsigned long> motifHints;  // empty: none
    const char* nameType;                   // of WM_NAME
    std::string name;                       // WM_NAME's bytes
    bool floats;  // on every workspace, an unfocused utility window
};

TEST(X11Window, TellsTheWindowManagerWhatTheDefinitionSays)
{
    const LookCase cases[] = {
        {"borderless, no taskbar button", forms::BorderNone, false, false, false, L"Form1", {2, 0, 0, 0, 0},
         "STRING", "Form1", true},
        {"borderless with a taskbar button", forms::BorderNone, false, false, true, L"Form1", {2, 0, 0, 0, 0},
         "STRING", "Form1", false},
        {"sizable without minimise and maximise buttons", forms::BorderSizable, false, false, true,
         L"Caption \u00e4", {3, 2 | 4 | 32, 2 | 4 | 8 | 16, 0, 0}, "STRING", "Caption \xe4", false},
        {"sizable without a taskbar button", forms::BorderSizable, true, true, false, L"Form1", {}, "STRING",
         "Form1", false},
        {"sizable with both buttons, a caption beyond Latin-1", forms::BorderSizable, true, true, true,
         L"\u0434\u043e\u043c", {}, "UTF8_STRING", "\xd0\xb4\xd0\xbe\xd0\xbc", false},
    };
    for (const LookCase& c : cases) {
        forms::FormDefinition d = Definition(200, 120, 100, 30);
        d.BorderStyle = c.borderStyle;
        d.MinButton = c.minButton;
        d.MaxButton = c.maxButton;
        d.ShowInTaskbar = c.showInTaskbar;
        d.Caption = c.caption;
        forms::Form form(d);
        const Window window = IdOf(form);
        Settle();

        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(Server(), window, &attributes)) << c.what;
        EXPECT_FALSE(attributes.override_redirect) << c.what << ": the window manager manages it";
        EXPECT_EQ(attributes.map_state, IsUnmapped) << c.what;
        EXPECT_EQ(attributes.width, 200) << c.what;
        EXPECT_EQ(attributes.height, 120) << c.what;

        XClassHint classHint{};
        ASSERT_TRUE(XGetClassHint(Server(), window, &classHint)) << c.what;
        EXPECT_STREQ(classHint.res_name, "glimmerkin") << c.what;
        EXPECT_STREQ(classHint.res_class, "glimmerkin") << c.what;
        XFree(classHint.res_name);
        XFree(classHint.res_class);

        XTextProperty name{};
        ASSERT_TRUE(XGetWMName(Server(), window, &name)) << c.what;
        EXPECT_EQ(name.encoding, XInternAtom(Server(), c.nameType, False)) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.value), name.nitems), c.name) << c.what;
        XFree(name.value);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, rest = 0;
        unsigned char* netName = nullptr;
        XGetWindowProperty(Server(), window, XInternAtom(Server(), "_NET_WM_NAME", False), 0, 100, False,
                           AnyPropertyType, &type, &format, &count, &rest, &netName);
        ASSERT_NE(netName, nullptr) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(netName), count), forms::ToAnsi(c.caption)) << c.what;
        EXPECT_EQ(type, XInternAtom(Server(), "UTF8_STRING", False)) << c.what;
        XFree(netName);

        EXPECT_EQ(Property(window, "_MOTIF_WM_HINTS", XInternAtom(Server(), "_MOTIF_WM_HINTS", False)),
                  c.motifHints)
            << c.what;
        const auto states = Property(window, "_NET_WM_STATE", XA_ATOM);
        EXPECT_EQ(Has(states, "_NET_WM_STATE_SKIP_TASKBAR"), !c.showInTaskbar) << c.what;
        EXPECT_EQ(Has(states, "_NET_WM_STATE_SKIP_PAGER"), !c.showInTaskbar) << c.what;
        EXPECT_FALSE(Has(states, "_NET_WM_STATE_ABOVE")) << c.what;
        EXPECT_EQ(Property(window, "_NET_WM_PID", XA_CARDINAL), std::vector<unsigned long>{static_cast<unsigned long>(getpid())})
            << c.what;
        EXPECT_TRUE(Has(Property(window, "WM_PROTOCOLS", XA_ATOM), "WM_DELETE_WINDOW")) << c.what;

        // A floating window keeps no keyboard focus and shows on every workspace.
        EXPECT_EQ(Has(states, "_NET_WM_STATE_STICKY"), c.floats) << c.what;
        EXPECT_EQ(Property(window, "_NET_WM_DESKTOP", XA_CARDINAL),
                  c.floats ? std::vector<unsigned long>{0xFFFFFFFF} : std::vector<unsigned long>{})
            << c.what;
        EXPECT_EQ(Property(window, "_NET_WM_USER_TIME", XA_CARDINAL),
                  c.floats ? std::vector<unsigned long>{0} : std::vector<unsigned long>{})
            << c.what;
        const auto types = Property(window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
        EXPECT_EQ(types.size(), c.floats ? 1u : 0u) << c.what;
        EXPECT_EQ(Has(types, "_NET_WM_WINDOW_TYPE_UTILITY"), c.floats) << c.what;
        XWMHints* wmHints = XGetWMHints(Server(), window);
        ASSERT_NE(wmHints, nullptr) << c.what;
        EXPECT_TRUE(wmHints->flags & InputHint) << c.what;
        EXPECT_EQ(wmHints->input != False, !c.floats) << c.what;
        XFree(wmHints);

        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(Server(), window, &hints, &supplied)) << c.what;
        EXPECT_EQ(hints.flags & (USPosition | PMinSize | PMaxSize | PWinGravity),
                  USPosition | PMinSize | PMaxSize | PWinGravity)
            << c.what;
        EXPECT_EQ(hints.x, 100) << c.what;
        EXPECT_EQ(hints.y, 30) << c.what;
        EXPECT_EQ(hints.min_width, 200) << c.what;
        EXPECT_EQ(hints.max_width, 200) << c.what;
        EXPECT_EQ(hints.min_height, 120) << c.what;
        EXPECT_EQ(hints.max_height, 120) << c.what;
        EXPECT_EQ(hints.win_gravity, StaticGravity) << c.what << ": positions are the client area's";
    }
}

// Looked at only from the tests' own connection: nothing the program does afterwards may be
// what sends the window away.
TEST(X11Window, AFormThatGoesTakesItsWindowOffTheScreenAtOnce)
{
    const forms::FormDefinition definition = Definition(200, 120, 100, 30);
    Window window = 0;
    {
        forms::Form form(definition);
        form.Show();
        window = IdOf(form);
        Settle();
    }
    XWindowAttributes attributes{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (XGetWindowAttributes(Server(), window, &attributes) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(XGetWindowAttributes(Server(), window, &attributes));
}

TEST(X11Window, TopmostGoesIntoTheStateBeforeMappingAndToTheWindowManagerAfter)
{
    const forms::FormDefinition d = Definition(5, 4, 470, 300);
    forms::Form hidden(d);
    ASSERT_TRUE(SetWindowPos(hidden.hWnd(), HWND_TOPMOST, 7, 7, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE));
    const auto states = Property(IdOf(hidden), "_NET_WM_STATE", XA_ATOM);
    EXPECT_TRUE(Has(states, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(Has(states, "_NET_WM_STATE_SKIP_TASKBAR")) << "the states before stay";
    RECT rect{};
    GetWindowRect(hidden.hWnd(), &rect);
    EXPECT_EQ(rect.left, 470) << "SWP_NOMOVE";

    // The request goes to the root for a window manager; a listener there hears it too.
    Display* listener = XOpenDisplay(nullptr);
    ASSERT_NE(listener, nullptr);
    XSelectInput(listener, DefaultRootWindow(listener), SubstructureNotifyMask);
    XSync(listener, False);
    forms::Form shown(d);
    ShowAndPaint(shown);
    ASSERT_TRUE(SetWindowPos(shown.hWnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE));
    Settle();
    bool heard = false;
    const auto end = Clock::now() + milliseconds(2000);
    while (!heard && Clock::now() < end) {
        while (!heard && XPending(listener) > 0) {
            XEvent event;
            XNextEvent(listener, &event);
            heard = event.type == ClientMessage && event.xclient.window == IdOf(shown) &&
                    event.xclient.message_type == XInternAtom(Server(), "_NET_WM_STATE", False) &&
                    event.xclient.data.l[0] == 1 &&
                    static_cast<Atom>(event.xclient.data.l[1]) == XInternAtom(Server(), "_NET_WM_STATE_ABOVE", False);
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    XCloseDisplay(listener);
    EXPECT_TRUE(heard);
}

// What the server holds of a shape, one character a pixel: '#' inside, '.' outside.
std::vector<std::string> ShapePixels(Window window, int kind, int width, int height)
{
    Settle();
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(Server(), window, kind, &count, &ordering);
    std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
    for (int i = 0; i < count; ++i)
        for (int y = rects[i].y; y < rects[i].y + rects[i].height; ++y)
            for (int x = rects[i].x; x < rects[i].x + rects[i].width; ++x)
                if (x >= 0 && y >= 0 && x < width && y < height)
                    rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    if (rects)
        XFree(rects);
    return rows;
}

int ShapeRectangles(Window window, int kind)
{
    Settle();
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(Server(), window, kind, &count, &ordering);
    if (rects)
        XFree(rects);
    return count;
}


TEST(X11WindowRegion, TheShapeForDrawingAndForInputIsTheRegion)
{
    const forms::FormDefinition d = Definition(10, 4);
    forms::Form form(d);
    const HWND window = form.hWnd();
    EXPECT_EQ(RegionKind(window), ERROR) << "no region yet";

    const std::vector<std::string> kept = {"####.###..", ".##..###..", ".##.......", "......####"};
    ASSERT_NE(SetWindowRgn(window, RegionOf({{0, 0, 4, 1}, {1, 1, 3, 3}, {5, 0, 8, 2}, {6, 3, 10, 4}}), TRUE), 0);
    EXPECT_EQ(ShapePixels(IdOf(form), ShapeBounding, 10, 4), kept);
    EXPECT_EQ(ShapePixels(IdOf(form), ShapeInput, 10, 4), kept);
    EXPECT_EQ(RegionKind(window), COMPLEXREGION);

    // A later region replaces the one the window owns.
    ASSERT_NE(SetWindowRgn(window, RegionOf({{2, 1, 5, 3}}), TRUE), 0);
    EXPECT_EQ(ShapePixels(IdOf(form), ShapeBounding, 10, 4),
              (std::vector<std::string>{"..........", "..###.....", "..###.....", ".........."}));
    EXPECT_EQ(RegionKind(window), SIMPLEREGION);

    // Empty: nothing shows and nothing takes a press.
    ASSERT_NE(SetWindowRgn(window, CreateRectRgn(0, 0, 0, 0), TRUE), 0);
    EXPECT_EQ(ShapeRectangles(IdOf(form), ShapeBounding), 0);
    EXPECT_EQ(ShapeRectangles(IdOf(form), ShapeInput), 0);
    EXPECT_EQ(RegionKind(window), NULLREGION);

    // No region at all: the whole window again.
    ASSERT_NE(SetWindowRgn(window, nullptr, TRUE), 0);
    EXPECT_EQ(ShapePixels(IdOf(form), ShapeBounding, 10, 4), std::vector<std::string>(4, "##########"));
    EXPECT_EQ(RegionKind(window), ERROR);
}

TEST(X11WindowRegion, WithoutAWindowTheCallerKeepsTheRegion)
{
    HRGN region = CreateRectRgn(0, 0, 3, 3);
    EXPECT_EQ(SetWindowRgn(nullptr, region, TRUE), 0);
    EXPECT_TRUE(PtInRegion(region, 1, 1)) << "still the caller's, and alive";
    DeleteObject(region);

    HWND gone = nullptr;
    {
        const forms::FormDefinition d = Definition(3, 3);
        forms::Form form(d);
        gone = form.hWnd();
    }
    region = CreateRectRgn(0, 0, 3, 3);
    EXPECT_EQ(SetWindowRgn(gone, region, TRUE), 0) << "a window that has gone";
    EXPECT_EQ(RegionKind(gone), ERROR);
    DeleteObject(region);
}

// ---- Position ----

// Until it is mapped the window manager has only the hints to go by.
TEST(X11Position, TheHintsOfAnUnmappedWindowFollowItsPosition)
{
    const struct {
        float twips;
        LONG pixels;
    } cases[] = {{345, 23}, {-150, -10}, {337.5f, 22}, {352.5f, 24}, {7, 0}, {0, 0}};
    const forms::FormDefinition d = Definition(5, 4, 240, 300);
    forms::Form form(d);
    for (const auto& c : cases) {
        form.SetLeft(c.twips + 4500);
        form.SetTop(c.twips + 1500);
        XSizeHints hints{};
        long supplied = 0;
        Settle();
        XGetWMNormalHints(Server(), IdOf(form), &hints, &supplied);
        EXPECT_EQ(hints.x, c.pixels + 300) << c.twips;
        EXPECT_EQ(hints.y, c.pixels + 100) << c.twips;
        EXPECT_FALSE(Viewable(IdOf(form)));
    }
}

// In a Wayland session a floating form's window is override-redirect, which no window manager
// moves: it is where the program last put it, or where another client has moved it since. The
// notice of a move of its own that a later one has overtaken does not put it back.
int UnmanagedWindowPlaces()
{
    setenv("WAYLAND_DISPLAY", "wayland-test", 1);
    int failures = 0;
    const auto check = [&failures](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "%s\n", what);
            ++failures;
        }
    };
    // Each notice of the server's is read once the loop has had a moment.
    const auto settled = [](forms::Form& form, float left, float top) {
        for (int i = 0; i < 100; ++i) {
            Settle();
            forms::DoEvents();
            if (form.Left() == left * Twips && form.Top() == top * Twips)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    const forms::FormDefinition d = Definition(40, 30, 100, 50);  // the form keeps it
    forms::Form form(d);
    form.Show();
    Settle();
    XWindowAttributes attributes{};
    check(XGetWindowAttributes(Server(), IdOf(form), &attributes) && attributes.override_redirect,
          "not override-redirect");
    // The notice of the first move waits to be read when the second is asked for.
    form.SetLeft(200 * Twips);
    Settle();
    form.SetLeft(300 * Twips);
    forms::DoEvents();
    check(form.Left() == 300 * Twips, "the notice of an earlier move put it back");
    check(settled(form, 300, 50), "it stayed back where an earlier move put it");
    XMoveWindow(Server(), IdOf(form), 321, 123);
    XSync(Server(), False);
    check(settled(form, 321, 123), "another client's move went unseen");
    return failures;
}

TEST(X11Position, AnOverrideRedirectWindowIsWhereItWasPutOrWhereAnotherClientMovedIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own, in a Wayland session
    EXPECT_EXIT(std::_Exit(UnmanagedWindowPlaces()), testing::ExitedWithCode(0), "");
}

} // namespace
