// The Windows window: its styles and class, its icon and picture from the resources, its frame.
#include "form_testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace formtest;

// 5 x 4 pixels, borderless. 15 twips a pixel: the program counts in pixels of 96 dpi.
forms::FormDefinition Small()
{
    return Definition(5, 4);
}

struct StyleCase {
    const char* what;
    std::int16_t borderStyle;
    bool minButton, maxButton, showInTaskbar;
    DWORD present, absent, exPresent, exAbsent;
};

TEST(Win32Window, MakesTheWindowTheDefinitionDescribes)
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
        const RECT outer = ScreenRect(form);
        EXPECT_EQ(outer.left, 100) << c.what;
        EXPECT_EQ(outer.top, 30) << c.what;

        wchar_t caption[32] = {};
        GetWindowTextW(window, caption, 32);
        EXPECT_EQ(std::wstring(caption), L"Caption \u00e4") << c.what;
    }
}

TEST(Win32Window, AFloatingFormIsActivatedNeitherWhenShownNorWhenClicked)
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

// Windows tells of new monitors or panels; a window that no monitor shows then comes back onto
// the nearest one, as Show would bring it.
TEST(Win32Window, AChangeOfTheDisplaysOrTheWorkAreaBringsBackAWindowNoMonitorShows)
{
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const struct {
        const char* what;
        UINT message;
        WPARAM w;
        bool comesBack;
    } cases[] = {
        {"the displays changed", WM_DISPLAYCHANGE, 32, true},
        {"the work area changed", WM_SETTINGCHANGE, SPI_SETWORKAREA, true},
        {"another setting changed", WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, false},
    };
    for (const auto& c : cases) {
        forms::Form form(Definition(40, 30));
        form.Show();
        const HWND window = form.hWnd();
        const LONG away = work.right + 5000;
        SetWindowPos(window, nullptr, away, work.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(window, c.message, c.w, 0);
        const RECT r = ScreenRect(form);
        if (c.comesBack) {
            EXPECT_EQ(r.right, work.right) << c.what;
            EXPECT_EQ(r.top, work.top) << c.what;
        } else {
            EXPECT_EQ(r.left, away) << c.what;
        }
    }
}

TEST(Win32Window, TakesIconAndPictureFromTheResources)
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

TEST(Win32Window, WithoutTheIconThereIsNoIconAndNoError)
{
    forms::FormDefinition d = Small();
    d.Icon = L"NO_SUCH_ICON";
    forms::Form form(d);
    EXPECT_EQ(SendMessageW(form.hWnd(), WM_GETICON, ICON_BIG, 0), 0);
}

TEST(Win32Window, WidthAndHeightAreTheOuterSize)
{
    forms::FormDefinition sizable = Small();
    sizable.BorderStyle = forms::BorderSizable;
    sizable.ClientWidth = 200 * Twips;
    sizable.ClientHeight = 120 * Twips;
    forms::Form framed(sizable);
    const RECT r = ScreenRect(framed);
    EXPECT_EQ(framed.Width(), static_cast<float>(r.right - r.left) * Twips);
    EXPECT_EQ(framed.Height(), static_cast<float>(r.bottom - r.top) * Twips);
    EXPECT_GT(framed.Width(), sizable.ClientWidth);
    EXPECT_GT(framed.Height(), sizable.ClientHeight);

    const forms::FormDefinition borderless = Small();
    forms::Form bare(borderless);
    EXPECT_EQ(bare.Width(), borderless.ClientWidth);
    EXPECT_EQ(bare.Height(), borderless.ClientHeight);
}

} // namespace

