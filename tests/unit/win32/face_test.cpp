#include "app/settings/commands.h"
#include "face/f_cursor_gaze.h"
#include "forms/application.h"
#include "pointer_turn.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

bool InRegion(HWND window, int x, int y)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const bool inside = GetWindowRgn(window, region) != ERROR && PtInRegion(region, x, y);
    DeleteObject(region);
    return inside;
}

TEST(FaceWindow, LoadsHiddenCutToTheFaceAndTopmost)
{
    fCursorGaze face;
    const HWND window = face.hWnd();
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(face.ScaleMode(), forms::ScalePixels);
    EXPECT_FALSE(face.AutoRedraw());
    EXPECT_EQ(face.Width(), 2250.0f);
    EXPECT_EQ(face.Height(), 3375.0f);

    for (const POINT cut : {POINT{0, 0}, POINT{149, 0}, POINT{0, 224}, POINT{149, 224}, POINT{75, 0}})
        EXPECT_FALSE(InRegion(window, cut.x, cut.y)) << cut.x << "," << cut.y;
    for (const POINT eye : {POINT{48, 94}, POINT{106, 92}})
        for (int d = -6; d <= 6; ++d) {
            EXPECT_TRUE(InRegion(window, eye.x + d, eye.y));
            EXPECT_TRUE(InRegion(window, eye.x, eye.y + d));
        }
}

// Catches the caption press that starts a drag, instead of letting the window system move.
struct CaptionPresses {
    static inline WNDPROC original = nullptr;
    static inline int count = 0;
    static inline WPARAM hitTest = 0;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l)
    {
        if (message == WM_NCLBUTTONDOWN) {
            ++count;
            hitTest = w;
            return 0;
        }
        return CallWindowProcW(original, window, message, w, l);
    }

    explicit CaptionPresses(HWND window)
    {
        count = 0;
        original = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
    }
};

TEST(FaceWindow, OnlyTheLeftButtonStartsADrag)
{
    fCursorGaze face;
    const HWND window = face.hWnd();
    const CaptionPresses presses(window);
    const LPARAM onTheNose = MAKELPARAM(75, 120);

    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, onTheNose);
    SendMessageW(window, WM_MBUTTONDOWN, MK_MBUTTON, onTheNose);
    EXPECT_EQ(CaptionPresses::count, 0);

    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, onTheNose);
    EXPECT_EQ(CaptionPresses::count, 1);
    EXPECT_EQ(CaptionPresses::hitTest, static_cast<WPARAM>(HTCAPTION));

    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT | MK_CONTROL, onTheNose);
    EXPECT_EQ(CaptionPresses::count, 2);
}

TEST(FaceWindowDeathTest, ADoubleClickStoresTopThenLeftAndEnds)
{
    TempFolder folder(L"glimmerkin-double-click");
    const std::wstring file = folder.File(L"Glimmerkin.ini");
    DeleteFileW(file.c_str());
    EXPECT_EXIT(
        {
            Commands::AppName = L"Tarvell's Glimmerkin";
            Commands::IniFile = file;
            fCursorGaze face;
            face.SetTop(345);
            face.SetLeft(675);
            SendMessageW(face.hWnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(75, 120));
            std::exit(3);  // not reached when the double-click ends the program
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFileBytes(file), "[Tarvell's Glimmerkin]\r\nTop=345\r\nLeft=675\r\n");
}

void PumpFor(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        forms::DoEvents();
        Sleep(5);
    }
}

TEST(FaceWindow, EveryTickTurnsThePupilsTowardThePointer)
{
    const PointerTurn turn;
    fCursorGaze face;
    face.SetTop(1500);
    face.SetLeft(3000);  // the left eye's centre is at (248, 194) on the screen
    face.Show();

    SetCursorPos(0, 194);  // far left, on the left eye's row
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(face.Point(43, 94), 0u);         // the pupil, shifted 3 pixels to the left
    EXPECT_EQ(face.Point(52, 94), 0xFFF8F8u);  // the white of the eye behind it
    EXPECT_EQ(face.FillColor(), 0u);

    SetCursorPos(1000, 194);  // far right: the earlier pupil is covered by the white
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(face.Point(43, 94), 0xFFF8F8u);
    EXPECT_EQ(face.Point(53, 94), 0u);
}

TEST(FaceWindow, AStillTickDrawsNothingAndARepaintBringsTheEyesBack)
{
    const PointerTurn turn;
    fCursorGaze face;
    face.SetTop(1500);
    face.SetLeft(3000);
    face.Show();
    SetCursorPos(0, 194);
    PumpFor(std::chrono::milliseconds(300));
    ASSERT_EQ(face.Point(45, 94), 0u) << "the pupil's centre";

    // A mark on the pupil behind the program's back: a tick that drew would cover it.
    const HDC dc = GetDC(face.hWnd());
    SetPixel(dc, 45, 94, RGB(255, 0, 0));
    ReleaseDC(face.hWnd(), dc);
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(face.Point(45, 94), static_cast<forms::Color>(RGB(255, 0, 0)));

    // A repaint shows the picture again, and the next tick the eyes on it.
    InvalidateRect(face.hWnd(), nullptr, FALSE);
    UpdateWindow(face.hWnd());
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(face.Point(45, 94), 0u);
    EXPECT_EQ(face.Point(52, 94), 0xFFF8F8u);
}

} // namespace
