/*
 * Finds the screen's monitors and the room left on them for windows. Monitors takes RandR's list
 * and falls back on the root window's size, so its result is never empty. DesktopWorkArea reads
 * one rectangle from the root's properties, and WorkArea cuts that rectangle to a single monitor.
 */
#include "monitors.h"

#include "display.h"
#include "properties.h"
#include "randr.h"

#include <algorithm>

namespace forms::x11 {

std::vector<Monitor> Monitors(xcb_connection_t* c)
{
    std::vector<Monitor> monitors;
    if (HasMonitors())
        for (const RandrMonitor& monitor : RandrMonitors(c, Root()))
            if (monitor.rect.right > monitor.rect.left && monitor.rect.bottom > monitor.rect.top)
                monitors.push_back({monitor.rect, monitor.primary});
    if (!monitors.empty() && std::none_of(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; }))
        monitors.front().primary = true;
    // Reached too when RandR listed only rectangles without area, as the loop above drops those.
    if (monitors.empty()) {
        // The root's size now, which may have changed since the connection opened.
        const auto root = Answer<xcb_get_geometry_reply_t>(c, xcb_get_geometry(c, Root()));
        const xcb_screen_t& screen = ServerScreen();
        const LONG width = root ? root->width : screen.width_in_pixels;
        const LONG height = root ? root->height : screen.height_in_pixels;
        monitors.push_back({RECT{0, 0, width, height}, true});
    }
    return monitors;
}

std::optional<RECT> DesktopWorkArea(xcb_connection_t* c)
{
    const xcb_window_t root = Root();
    const auto areas = Property32(c, root, Atoms().netWorkarea, XCB_ATOM_CARDINAL);
    const auto desktop = Property32(c, root, Atoms().netCurrentDesktop, XCB_ATOM_CARDINAL);
    const std::size_t index = desktop.empty() ? 0 : desktop[0];
    // Four values make one desktop's area: 8 values serve desktops 0 and 1, and desktop 2 gets
    // nothing. A missing property gives 0 >= 0, so nothing either.
    if (index >= areas.size() / 4)
        return std::nullopt;
    // Cardinals, though a position may be negative.
    const auto item = [&](std::size_t i) { return static_cast<LONG>(static_cast<std::int32_t>(areas[index * 4 + i])); };
    // Position and size become edges: 0, 30, 1920, 1050 gives bottom 1080.
    return RECT{item(0), item(1), item(0) + item(2), item(1) + item(3)};
}

RECT WorkArea(const RECT& monitor, const std::optional<RECT>& workArea) noexcept
{
    if (!workArea)
        return monitor;
    const RECT shared{std::max(workArea->left, monitor.left), std::max(workArea->top, monitor.top),
                      std::min(workArea->right, monitor.right), std::min(workArea->bottom, monitor.bottom)};
    // Without overlap the edges cross, so the whole monitor is returned instead.
    return shared.left < shared.right && shared.top < shared.bottom ? shared : monitor;
}

} // namespace forms::x11
