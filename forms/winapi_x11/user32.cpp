// The window functions of the Windows API that the program calls, on the forms' X windows.
// Like Windows' own, they answer failure rather than raise.
#include "winapi.h"

#include "forms/x11/desktop.h"
#include "forms/x11/display.h"
#include "forms/x11/native.h"
#include "forms/x11/pointer.h"
#include "forms/winapi_x11/region.h"
#include "forms/x11/window_drag.h"

#include <algorithm>
#include <limits>

namespace {

using forms::x11::IsLive;

// The protocol's rectangles have 16-bit corners and sizes: what lies beyond cannot show anyway.
// The region is in the program's pixels, the window's shape in the screen's.
xcb_rectangle_t ToXRectangle(const RECT& rect, std::int64_t scale) noexcept
{
    constexpr std::int64_t low = std::numeric_limits<short>::min(), high = std::numeric_limits<short>::max();
    const std::int64_t left = std::clamp<std::int64_t>(rect.left * scale, low, high);
    const std::int64_t top = std::clamp<std::int64_t>(rect.top * scale, low, high);
    const std::int64_t right = std::clamp<std::int64_t>(rect.right * scale, left, left + std::numeric_limits<unsigned short>::max());
    const std::int64_t bottom = std::clamp<std::int64_t>(rect.bottom * scale, top, top + std::numeric_limits<unsigned short>::max());
    return xcb_rectangle_t{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                           static_cast<std::uint16_t>(right - left), static_cast<std::uint16_t>(bottom - top)};
}

} // namespace

int SetWindowRgn(HWND window, HRGN region, BOOL)
{
    if (!IsLive(window))
        return 0;
    try {
        if (!forms::x11::HasInputShape())
            return 0;
        std::vector<xcb_rectangle_t> rects;
        const std::int64_t scale = forms::x11::Mapping().Scale();
        if (region)
            for (const RECT& rect : region->rects) {
                const xcb_rectangle_t r = ToXRectangle(rect, scale);
                if (r.width > 0 && r.height > 0)
                    rects.push_back(r);
            }
        // Where the window is not drawn it takes no input either: presses there go to what
        // lies beneath. The server redraws what the change uncovers by itself.
        for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT}) {
            if (region)
                xcb_shape_rectangles(window->connection, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED,
                                     window->id, 0, 0, static_cast<std::uint32_t>(rects.size()), rects.data());
            else
                xcb_shape_mask(window->connection, XCB_SHAPE_SO_SET, kind, window->id, 0, 0, XCB_PIXMAP_NONE);
        }
    } catch (...) {
        return 0;
    }
    if (window->region && window->region != region)
        DeleteObject(window->region);
    window->region = region;
    return 1;
}

int GetWindowRgn(HWND window, HRGN copy)
{
    if (!IsLive(window) || !copy || !window->region)
        return ERROR;
    try {
        copy->rects = window->region->rects;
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
    if (!IsLive(window))
        return FALSE;
    try {
        if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOPMOST) {
            forms::x11::AddState(*window, forms::x11::Atoms().netWmStateAbove);
            if (window->mapped) {
                const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
                xcb_configure_window(window->connection, window->id, XCB_CONFIG_WINDOW_STACK_MODE, above);
            }
        }
        if (!(flags & SWP_NOMOVE))
            forms::x11::MoveWindow(*window, x, y);
        if (!(flags & SWP_NOSIZE))
            forms::x11::ResizeWindow(*window, width, height);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    if (!IsLive(window) || !rect)
        return FALSE;
    try {
        *rect = forms::x11::WindowRect(*window);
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
        *point = forms::x11::Mapping().ToProgram(forms::x11::PointerPosition(forms::x11::Connection()));
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

BOOL ReleaseCapture()
{
    // What holds the pointer is the implicit grab of the press that is being handled.
    if (xcb_connection_t* connection = forms::x11::OpenedConnection())
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM w, LPARAM)
{
    if (message == WM_NCLBUTTONDOWN && w == HTCAPTION && IsLive(window)) {
        try {
            forms::x11::DragWindow(*window);
        } catch (...) {
        }
    }
    return 0;
}
