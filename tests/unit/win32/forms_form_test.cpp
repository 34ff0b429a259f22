#include "forms/application.h"
#include "forms/errors.h"
#include "forms/form.h"
#include "forms/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// 15 twips a pixel: the program is DPI-unaware, so the system always reports 96 dpi to it.
constexpr float Twips = 15;

forms::FormDefinition Small()
{
    forms::FormDefinition d;
    d.BorderStyle = forms::BorderNone;
    d.ClientWidth = 5 * Twips;
    d.ClientHeight = 4 * Twips;
    d.ScaleMode = forms::ScalePixels;
    d.ShowInTaskbar = false;
    return d;
}

struct Press {
    std::int16_t button, shift;
    float x, y;
    bool operator==(const Press&) const = default;
};

void PrintTo(const Press& p, std::ostream* out)
{
    *out << "button " << p.button << " shift " << p.shift << " at " << p.x << "," << p.y;
}

// Records its events; with `fail` set every handler throws once it has recorded.
class EventForm : public forms::Form {
public:
    explicit EventForm(const forms::FormDefinition& definition) : Form(definition) {}

    int loads = 0;
    HWND windowAtLoad = nullptr;
    int doubleClicks = 0;
    std::vector<Press> presses;
    bool fail = false;

protected:
    void Form_Load() override
    {
        ++loads;
        windowAtLoad = hWnd();
        Fail();
    }
    void Form_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) override
    {
        presses.push_back({button, shift, x, y});
        Fail();
    }
    void Form_DblClick() override
    {
        ++doubleClicks;
        Fail();
    }

private:
    void Fail() const
    {
        if (fail)
            throw forms::Error("a failing handler");
    }
};

RECT WindowRect(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

bool TakeQuitMessage()
{
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// ---- Loading ----

TEST(FormsFormLoad, TheFirstAccessOfAnyMemberLoadsOnce)
{
    const forms::FormDefinition definition = Small();
    const std::pair<const char*, std::function<void(forms::Form&)>> members[] = {
        {"hWnd", [](forms::Form& f) { f.hWnd(); }},
        {"Left", [](forms::Form& f) { f.Left(); }},
        {"SetTop", [](forms::Form& f) { f.SetTop(30); }},
        {"Width", [](forms::Form& f) { f.Width(); }},
        {"ScaleMode", [](forms::Form& f) { f.ScaleMode(); }},
        {"ScaleWidth", [](forms::Form& f) { f.ScaleWidth(); }},
        {"AutoRedraw", [](forms::Form& f) { f.SetAutoRedraw(true); }},
        {"Picture", [](forms::Form& f) { f.Picture(); }},
        {"Point", [](forms::Form& f) { f.Point(0, 0); }},
        {"FillColor", [](forms::Form& f) { f.FillColor(); }},
        {"Circle", [](forms::Form& f) { f.Circle(1, 1, 1, 0); }},
    };
    for (const auto& [name, member] : members) {
        EventForm form(definition);
        EXPECT_EQ(form.loads, 0) << name;
        member(form);
        EXPECT_EQ(form.loads, 1) << name;
        const HWND window = form.hWnd();
        form.Left();
        EXPECT_EQ(form.loads, 1) << name;
        // Load already sees its window, without loading again.
        EXPECT_EQ(form.windowAtLoad, window) << name;
        EXPECT_TRUE(IsWindow(window)) << name;
        EXPECT_FALSE(IsWindowVisible(window)) << name;
    }
}

TEST(FormsFormLoad, AFailingLoadEventLeavesAUsableForm)
{
    const forms::FormDefinition definition = Small();
    EventForm form(definition);
    form.fail = true;
    EXPECT_NO_THROW(form.hWnd());
    EXPECT_EQ(form.loads, 1);
    EXPECT_TRUE(IsWindow(form.hWnd()));
    EXPECT_EQ(form.ScaleWidth(), 5);
}

struct StyleCase {
    const char* what;
    std::int16_t borderStyle;
    bool minButton, maxButton, showInTaskbar;
    DWORD present, absent, exPresent, exAbsent;
};

TEST(FormsFormLoad, MakesTheWindowTheDefinitionDescribes)
{
    const StyleCase cases[] = {
        // Borderless without a taskbar button, it floats: never activated.
        {"borderless, no taskbar button", forms::BorderNone, true, true, false, WS_POPUP,
         WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, 0},
        {"borderless with a taskbar button", forms::BorderNone, true, true, true, WS_POPUP,
         WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, 0, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE},
        {"sizable without minimise and maximise buttons", forms::BorderSizable, false, false, true,
         WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, WS_POPUP | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0,
         WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE},
        {"sizable without a taskbar button", forms::BorderSizable, true, true, false,
         WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_POPUP, WS_EX_TOOLWINDOW, WS_EX_NOACTIVATE},
        {"sizable with both buttons", forms::BorderSizable, true, true, true,
         WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_POPUP, 0,
         WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE},
    };
    for (const StyleCase& c : cases) {
        forms::FormDefinition d;
        d.BorderStyle = c.borderStyle;
        d.ClientWidth = 200 * Twips;
        d.ClientHeight = 120 * Twips;
        d.Left = 1500;
        d.Top = 450;
        d.Caption = L"Caption \u00e4";
        d.MinButton = c.minButton;
        d.MaxButton = c.maxButton;
        d.ShowInTaskbar = c.showInTaskbar;
        forms::Form form(d);
        const HWND window = form.hWnd();

        const auto style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
        const auto exStyle = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
        EXPECT_EQ(style & c.present, c.present) << c.what;
        EXPECT_EQ(style & c.absent, 0u) << c.what;
        EXPECT_EQ(exStyle & c.exPresent, c.exPresent) << c.what;
        EXPECT_EQ(exStyle & c.exAbsent, 0u) << c.what;
        EXPECT_FALSE(style & WS_VISIBLE) << c.what;

        const auto classStyle = static_cast<DWORD>(GetClassLongW(window, GCL_STYLE));
        EXPECT_EQ(classStyle & (CS_DBLCLKS | CS_OWNDC), static_cast<DWORD>(CS_DBLCLKS | CS_OWNDC)) << c.what;

        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, 200) << c.what;
        EXPECT_EQ(client.bottom, 120) << c.what;
        const RECT outer = WindowRect(window);
        EXPECT_EQ(outer.left, 100) << c.what;
        EXPECT_EQ(outer.top, 30) << c.what;

        wchar_t caption[32] = {};
        GetWindowTextW(window, caption, 32);
        EXPECT_EQ(std::wstring(caption), L"Caption \u00e4") << c.what;
    }
}

TEST(FormsFormLoad, TakesIconAndPictureFromTheResources)
{
    forms::FormDefinition d = Small();
    d.Icon = L"EYES";
    d.Picture = L"FACE";
    d.AutoRedraw = true;
    forms::Form form(d);
    const HWND window = form.hWnd();
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);

    // The resource, read on its own: the form shows it unscaled from the top-left corner.
    const auto bitmap = static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), L"FACE", IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_TRUE(bitmap);
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    EXPECT_EQ(form.Picture().Width(), info.bmWidth);
    EXPECT_EQ(form.Picture().Height(), info.bmHeight);
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ original = SelectObject(dc, bitmap);
    for (const POINT p : {POINT{0, 0}, POINT{4, 0}, POINT{0, 3}, POINT{4, 3}, POINT{2, 1}})
        EXPECT_EQ(form.Point(static_cast<float>(p.x), static_cast<float>(p.y)), GetPixel(dc, p.x, p.y))
            << p.x << "," << p.y;
    SelectObject(dc, original);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST(FormsFormLoad, WithoutTheIconThereIsNoIconAndNoError)
{
    forms::FormDefinition d = Small();
    d.Icon = L"NO_SUCH_ICON";
    forms::Form form(d);
    EXPECT_EQ(SendMessageW(form.hWnd(), WM_GETICON, ICON_BIG, 0), 0);
}

TEST(FormsFormLoad, TheFormTakesItsWindowWithItWithoutEndingTheProgram)
{
    const forms::FormDefinition definition = Small();
    HWND window = nullptr;
    {
        forms::Form form(definition);
        window = form.hWnd();
        ASSERT_TRUE(IsWindow(window));
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(TakeQuitMessage());
}

TEST(FormsFormLoad, ClosingTheLastWindowEndsTheMessageLoopAndTheFormLoadsAnew)
{
    const forms::FormDefinition definition = Small();
    EventForm form(definition);
    EventForm other(definition);
    const HWND first = form.hWnd();
    other.hWnd();

    SendMessageW(first, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(TakeQuitMessage()) << "another window is still there";

    SendMessageW(other.hWnd(), WM_CLOSE, 0, 0);
    // DoEvents leaves the quit request to the main loop.
    forms::DoEvents();
    EXPECT_TRUE(TakeQuitMessage());

    const HWND second = form.hWnd();
    EXPECT_TRUE(IsWindow(second));
    EXPECT_EQ(form.loads, 2);
}

// ---- Position and size ----

TEST(FormsFormPosition, LeftAndTopGoInWholePixelsAndReadBackInTwips)
{
    const struct {
        float twips;
        LONG pixels;
    } cases[] = {{345, 23}, {-150, -10}, {337.5f, 22}, {352.5f, 24}, {7, 0}, {0, 0}};
    const forms::FormDefinition definition = Small();
    forms::Form form(definition);
    for (const auto& c : cases) {
        form.SetLeft(c.twips);
        form.SetTop(c.twips + 1500);
        const RECT r = WindowRect(form.hWnd());
        EXPECT_EQ(r.left, c.pixels) << c.twips;
        EXPECT_EQ(r.top, c.pixels + 100) << c.twips;
        EXPECT_EQ(form.Left(), static_cast<float>(c.pixels) * Twips) << c.twips;
        EXPECT_EQ(form.Top(), static_cast<float>(c.pixels + 100) * Twips) << c.twips;
        EXPECT_EQ(r.right - r.left, 5) << "the size stays";
    }
}

TEST(FormsFormPosition, WidthAndHeightAreTheOuterSize)
{
    forms::FormDefinition sizable = Small();
    sizable.BorderStyle = forms::BorderSizable;
    sizable.ClientWidth = 200 * Twips;
    sizable.ClientHeight = 120 * Twips;
    forms::Form framed(sizable);
    const RECT r = WindowRect(framed.hWnd());
    EXPECT_EQ(framed.Width(), static_cast<float>(r.right - r.left) * Twips);
    EXPECT_EQ(framed.Height(), static_cast<float>(r.bottom - r.top) * Twips);
    EXPECT_GT(framed.Width(), sizable.ClientWidth);
    EXPECT_GT(framed.Height(), sizable.ClientHeight);

    const forms::FormDefinition borderless = Small();
    forms::Form bare(borderless);
    EXPECT_EQ(bare.Width(), borderless.ClientWidth);
    EXPECT_EQ(bare.Height(), borderless.ClientHeight);
}

TEST(FormsFormShow, BringsAWindowNoMonitorShowsIntoTheNearestWorkAreaAndNoOtherOne)
{
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const struct {
        const char* what;
        LONG left, top;
        bool stays;
    } cases[] = {
        {"far above and to the left", -100000, -100000, false},
        {"just past the right edge", work.right, work.top + 10, false},
        {"partly over the left edge", work.left - 3, work.top + 10, true},
        {"two rows over the bottom edge, too few to grab", work.left + 10, work.bottom - 2, false},
        {"partly over the right edge, enough to grab", work.right - 22, work.top + 10, true},
        {"inside", work.left + 40, work.top + 30, true},
    };
    forms::FormDefinition d = Small();
    d.ClientWidth = 30 * Twips;
    d.ClientHeight = 20 * Twips;
    // One window for all: without a window manager Wine takes two seconds to take down a window
    // that was once activated, or to move it out of sight. Only the first case starts hidden.
    forms::Form form(d);
    for (const auto& c : cases) {
        form.SetLeft(static_cast<float>(c.left) * Twips);
        form.SetTop(static_cast<float>(c.top) * Twips);
        form.Show();
        const RECT r = WindowRect(form.hWnd());
        EXPECT_TRUE(IsWindowVisible(form.hWnd())) << c.what;
        EXPECT_EQ(r.right - r.left, 30) << c.what;
        EXPECT_EQ(r.bottom - r.top, 20) << c.what;
        if (c.stays) {
            EXPECT_EQ(r.left, c.left) << c.what;
            EXPECT_EQ(r.top, c.top) << c.what;
        } else {
            EXPECT_GE(r.left, work.left) << c.what;
            EXPECT_GE(r.top, work.top) << c.what;
            EXPECT_LE(r.right, work.right) << c.what;
            EXPECT_LE(r.bottom, work.bottom) << c.what;
        }
    }
}

TEST(FormsFormShow, JudgesTheFaceItsRegionLeavesNotTheWindowsRectangle)
{
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const struct {
        const char* what;
        LONG left;
        bool stays;
    } cases[] = {
        // The face is the window's left third: 10 columns of 20 rows.
        {"the window over the left edge, its face beyond it", work.left - 22, false},
        {"the window over the right edge, its face in view", work.right - 25, true},
        {"over the left edge, five columns of the face in view", work.left - 5, false},
    };
    forms::FormDefinition d = Small();
    d.ClientWidth = 30 * Twips;
    d.ClientHeight = 20 * Twips;
    forms::Form form(d);
    ASSERT_NE(SetWindowRgn(form.hWnd(), CreateRectRgn(0, 0, 10, 20), TRUE), 0);
    for (const auto& c : cases) {
        form.SetLeft(static_cast<float>(c.left) * Twips);
        form.SetTop(static_cast<float>(work.top + 10) * Twips);
        form.Show();
        const RECT r = WindowRect(form.hWnd());
        EXPECT_EQ(r.top, work.top + 10) << c.what;
        if (c.stays)
            EXPECT_EQ(r.left, c.left) << c.what;
        else
            EXPECT_EQ(r.left, work.left) << c.what;
    }
}

TEST(FormsFormShow, AFloatingFormIsActivatedNeitherWhenShownNorWhenClicked)
{
    forms::FormDefinition d = Small();
    d.BorderStyle = forms::BorderNone;
    d.ShowInTaskbar = false;
    forms::Form floating(d);
    floating.Show();
    EXPECT_TRUE(IsWindowVisible(floating.hWnd()));
    EXPECT_NE(GetActiveWindow(), floating.hWnd());
    EXPECT_NE(GetForegroundWindow(), floating.hWnd());
    const LPARAM press = MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN);
    EXPECT_EQ(SendMessageW(floating.hWnd(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(floating.hWnd()), press),
              MA_NOACTIVATE);
    // A form with a taskbar button is activated as usual.
    d.ShowInTaskbar = true;
    forms::Form ordinary(d);
    EXPECT_EQ(SendMessageW(ordinary.hWnd(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(ordinary.hWnd()), press),
              MA_ACTIVATE);
}

// ---- Scale ----

TEST(FormsFormScale, SizesPointsAndPressesAreInTheScaleModesUnit)
{
    forms::FormDefinition d = Small();
    d.AutoRedraw = true;
    d.BackColor = 0x0000FF;
    EventForm form(d);
    form.SetFillColor(0x00FF00);
    form.Circle(3, 2, 0, 0x00FF00);  // one pixel, at (3, 2)

    EXPECT_EQ(form.ScaleMode(), forms::ScalePixels);
    EXPECT_EQ(form.ScaleWidth(), 5);
    EXPECT_EQ(form.ScaleHeight(), 4);
    EXPECT_EQ(form.Point(3, 2), 0x00FF00u);

    form.SetScaleMode(forms::ScaleTwips);
    EXPECT_EQ(form.ScaleMode(), forms::ScaleTwips);
    EXPECT_EQ(form.ScaleWidth(), 5 * Twips);
    EXPECT_EQ(form.ScaleHeight(), 4 * Twips);
    EXPECT_EQ(form.Point(3 * Twips, 2 * Twips), 0x00FF00u);
    EXPECT_EQ(form.Point(3 * Twips + 7, 2 * Twips - 7), 0x00FF00u) << "rounds to the nearest pixel";
    EXPECT_EQ(form.Point(3, 2), 0x0000FFu) << "pixel (0, 0)";
    SendMessageW(form.hWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 3));
    ASSERT_EQ(form.presses.size(), 1u);
    EXPECT_EQ(form.presses[0], (Press{1, 0, 2 * Twips, 3 * Twips}));
}

// ---- Events ----

TEST(FormsFormEvents, PressesReachMouseDownWithButtonShiftAndPosition)
{
    const struct {
        UINT message;
        WPARAM keys;
        std::int16_t x, y;
        Press expected;
    } cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, 2, 3, {1, 1, 2, 3}},
        {WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, 4, 0, {2, 2, 4, 0}},
        {WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT | MK_CONTROL, 0, 1, {4, 3, 0, 1}},
        {WM_RBUTTONDBLCLK, MK_RBUTTON, 1, 2, {2, 0, 1, 2}},
        {WM_MBUTTONDBLCLK, MK_MBUTTON, 3, 3, {4, 0, 3, 3}},
        {WM_LBUTTONDOWN, MK_LBUTTON, -3, -4, {1, 0, -3, -4}},  // a captured pointer can be outside
    };
    const forms::FormDefinition definition = Small();
    EventForm form(definition);
    for (const auto& c : cases) {
        form.presses.clear();
        SendMessageW(form.hWnd(), c.message, c.keys,
                     MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
        EXPECT_EQ(form.presses, std::vector<Press>{c.expected}) << c.message;
    }
    EXPECT_EQ(form.doubleClicks, 0);
}

TEST(FormsFormEvents, AnAltKeyHeldDownAddsToShift)
{
    const forms::FormDefinition definition = Small();
    EventForm form(definition);
    BYTE keys[256] = {};
    ASSERT_TRUE(GetKeyboardState(keys));
    BYTE withAlt[256];
    std::copy(std::begin(keys), std::end(keys), withAlt);
    withAlt[VK_MENU] = 0x80;
    ASSERT_TRUE(SetKeyboardState(withAlt));
    SendMessageW(form.hWnd(), WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(1, 1));
    SetKeyboardState(keys);
    EXPECT_EQ(form.presses, (std::vector<Press>{{1, 6, 1, 1}}));
}

TEST(FormsFormEvents, TheSecondPressOfADoubleClickRaisesDblClickOnly)
{
    const forms::FormDefinition definition = Small();
    EventForm form(definition);
    SendMessageW(form.hWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    SendMessageW(form.hWnd(), WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    SendMessageW(form.hWnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(1, 1));
    EXPECT_EQ(form.doubleClicks, 1);
    EXPECT_EQ(form.presses.size(), 1u);
}

TEST(FormsFormEvents, AnErrorLeavingAHandlerIsSwallowed)
{
    const forms::FormDefinition definition = Small();
    EventForm form(definition);
    form.fail = true;
    for (const UINT message : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_LBUTTONDBLCLK})
        SendMessageW(form.hWnd(), message, 0, 0);
    EXPECT_EQ(form.presses.size(), 3u);
    EXPECT_EQ(form.doubleClicks, 1);
    EXPECT_TRUE(IsWindow(form.hWnd()));
}

} // namespace
