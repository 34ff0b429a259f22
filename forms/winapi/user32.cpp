// The window functions of the Windows API that the program calls, over the platform's windows.
// Like Windows' own, they answer failure rather than raise.
#include "forms/platform/desktop.h"
#include "forms/platform/window.h"
#include "forms/winapi/region.h"
#include "winapi.h"

#include <cstdint>

namespace {

// The handle is the platform's number for the window, never looked into.
forms::platform::Window* Live(HWND window) noexcept
{
    return forms::platform::WindowByHandle(reinterpret_cast<std::uintptr_t>(window));
}

} // namespace

int SetWindowRgn(HWND window, HRGN region, BOOL)
{
    forms::platform::Window* live = Live(window);
    if (!live)
        return 0;
    try {
        if (!live->SetShape(region ? &region->rects : nullptr))
            return 0;
    } catch (...) {
        return 0;
    }
    // The window keeps the shape itself: the region it now owns is freed at once, as nothing
    // may use it again.
    DeleteObject(region);
    return 1;
}

int GetWindowRgn(HWND window, HRGN copy)
{
    const forms::platform::Window* live = Live(window);
    const forms::RegionRects* shape = live ? live->Shape() : nullptr;
    if (!shape || !copy)
        return ERROR;
    try {
        copy->rects = *shape;
    } catch (...) {
        return ERROR;
    }
    switch (copy->rects.size()) {
    case 0: return NULLREGION;
    case 1: return SIMPLEREGION;
    default: return COMPLEXREGION;
    }
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    forms::platform::Window* live = Live(window);
    if (!live)
        return FALSE;
    try {
        if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOPMOST)
            live->SetTopmost();
        if (!(flags & SWP_NOMOVE))
            live->Move(x, y);
        if (!(flags & SWP_NOSIZE))
            live->Resize(width, height);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    const forms::platform::Window* live = Live(window);
    if (!live || !rect)
        return FALSE;
    try {
        const forms::Rect outer = live->Outer();
        *rect = RECT{outer.left, outer.top, outer.right, outer.bottom};
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    try {
        const forms::Point at = forms::platform::PointerPosition();
        *point = POINT{at.x, at.y};
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

BOOL ReleaseCapture()
{
    forms::platform::ReleasePointer();
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM w, LPARAM)
{
    if (message == WM_NCLBUTTONDOWN && w == HTCAPTION) {
        if (forms::platform::Window* live = Live(window)) {
            try {
                live->Drag();
            } catch (...) {
            }
        }
    }
    return 0;
}
