#include "api/logical.h"

#include "forms/platform/desktop.h"
#include "forms/platform/window.h"
#include "forms/screen_scale.h"
#include "native.h"

#include <cstdint>
#include <vector>

namespace {

using forms::platform::Window;

Window* FormWindow(HWND window) noexcept
{
    return forms::platform::WindowByHandle(reinterpret_cast<std::uintptr_t>(window));
}

} // namespace

BOOL LogicalGetWindowRect(HWND window, LPRECT rect)
{
    const Window* form = FormWindow(window);
    if (!form || !rect)
        return GetWindowRect(window, rect);
    try {
        const forms::Rect outer = form->Outer();
        *rect = RECT{outer.left, outer.top, outer.right, outer.bottom};
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

BOOL LogicalGetCursorPos(LPPOINT point)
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

BOOL LogicalSetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    if (const Window* form = FormWindow(window)) {
        const double s = form->ScreenScale();
        x = forms::ScreenEdge(x, s);
        y = forms::ScreenEdge(y, s);
        width = forms::ScreenEdge(width, s);
        height = forms::ScreenEdge(height, s);
    }
    return SetWindowPos(window, insertAfter, x, y, width, height, flags);
}

int LogicalSetWindowRgn(HWND window, HRGN region, BOOL redraw)
{
    Window* form = FormWindow(window);
    if (!form)
        return SetWindowRgn(window, region, redraw);
    try {
        const std::vector<forms::Rect> rects = region ? forms::win32::RegionRects(region) : std::vector<forms::Rect>();
        if (!form->SetShape(region ? &rects : nullptr))
            return 0;
    } catch (...) {
        return 0;
    }
    // The window keeps its shape at the screen's resolution: the region it now owns goes.
    if (region)
        DeleteObject(region);
    return 1;
}

int LogicalGetWindowRgn(HWND window, HRGN copy)
{
    const Window* form = FormWindow(window);
    if (!form)
        return GetWindowRgn(window, copy);
    const std::vector<forms::Rect>* shape = form->Shape();
    if (!shape || !copy || !SetRectRgn(copy, 0, 0, 0, 0))
        return ERROR;
    for (const forms::Rect& r : *shape) {
        const HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        if (!part)
            return ERROR;
        CombineRgn(copy, copy, part, RGN_OR);
        DeleteObject(part);
    }
    return shape->empty() ? NULLREGION : shape->size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
