// The window functions of the Windows API that the program calls, over the platform's windows.
// Like Windows' own, they answer failure rather than raise.
#include "forms/platform/desktop.h"
#include "forms/platform/window.h"
#include "forms/winapi/form_windows.h"
#include "forms/winapi/region_handle.h"
#include "winapi.h"

using forms::winapi::FormWindow;

int SetWindowRgn(HWND window, HRGN region, BOOL)
{
    forms::platform::Window* live = FormWindow(window);
    if (!live || !forms::winapi::Reshape(*live, region ? &region->rects : nullptr))
        return 0;
    // The window keeps the shape itself: the region it now owns is freed at once, as nothing
    // may use it again.
    DeleteObject(region);
    return 1;
}

int GetWindowRgn(HWND window, HRGN copy)
{
    const forms::platform::Window* live = FormWindow(window);
    const forms::RegionRects* shape = live ? live->Shape() : nullptr;
    if (!shape || !copy)
        return ERROR;
    try {
        copy->rects = *shape;
    } catch (...) {
        return ERROR;
    }
    return RegionKind(copy->rects);
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    forms::platform::Window* live = FormWindow(window);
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
    const forms::platform::Window* live = FormWindow(window);
    return live && forms::winapi::OuterRect(*live, rect) ? TRUE : FALSE;
}

BOOL GetCursorPos(POINT* point)
{
    return forms::winapi::CursorPosition(point) ? TRUE : FALSE;
}

BOOL ReleaseCapture()
{
    forms::platform::ReleasePointer();
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM w, LPARAM)
{
    if (message == WM_NCLBUTTONDOWN && w == HTCAPTION) {
        if (forms::platform::Window* live = FormWindow(window)) {
            try {
                live->Drag();
            } catch (...) {
            }
        }
    }
    return 0;
}
