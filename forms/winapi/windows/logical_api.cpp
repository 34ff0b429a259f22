#include "logical.h"

#include "forms/platform/window.h"
#include "forms/screen_scale.h"
#include "forms/winapi/form_windows.h"
#include "region_rects.h"

#include <vector>

using forms::platform::Window;
using forms::winapi::FormWindow;

BOOL LogicalGetWindowRect(HWND window, LPRECT rect)
{
    const Window* form = FormWindow(window);
    if (!form)
        return GetWindowRect(window, rect);
    return forms::winapi::OuterRect(*form, rect) ? TRUE : FALSE;
}

BOOL LogicalGetCursorPos(LPPOINT point)
{
    return forms::winapi::CursorPosition(point) ? TRUE : FALSE;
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
    std::vector<forms::Rect> rects;
    try {
        if (region)
            rects = forms::winapi::RegionRects(region);
    } catch (...) {
        return 0;
    }
    if (!forms::winapi::Reshape(*form, region ? &rects : nullptr))
        return 0;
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
