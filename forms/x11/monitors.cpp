#include "monitors.h"

#include "display.h"
#include "properties.h"

#include <algorithm>

namespace forms::x11 {

std::vector<Monitor> Monitors(Display* display)
{
    std::vector<Monitor> monitors;
    if (HasMonitors()) {
        int count = 0;
        if (XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count)) {
            for (int i = 0; i < count; ++i)
                if (info[i].width > 0 && info[i].height > 0)
                    monitors.push_back({RECT{info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height},
                                        info[i].primary != 0});
            XRRFreeMonitors(info);
        }
    }
    if (!monitors.empty() && std::none_of(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; }))
        monitors.front().primary = true;
    if (monitors.empty()) {
        const int screen = DefaultScreen(display);
        monitors.push_back({RECT{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)}, true});
    }
    return monitors;
}

std::optional<RECT> DesktopWorkArea(Display* display)
{
    const Window root = DefaultRootWindow(display);
    const auto areas = Property32(display, root, Atoms().netWorkarea, XA_CARDINAL);
    const auto desktop = Property32(display, root, Atoms().netCurrentDesktop, XA_CARDINAL);
    const std::size_t index = desktop.empty() ? 0 : desktop[0];
    if (index >= areas.size() / 4)
        return std::nullopt;
    // Cardinals: the position comes back as an unsigned long, though the server sent 32 bits.
    const auto item = [&](std::size_t i) { return static_cast<LONG>(static_cast<std::int32_t>(areas[index * 4 + i])); };
    return RECT{item(0), item(1), item(0) + item(2), item(1) + item(3)};
}

RECT WorkArea(const RECT& monitor, const std::optional<RECT>& workArea) noexcept
{
    if (!workArea)
        return monitor;
    const RECT shared{std::max(workArea->left, monitor.left), std::max(workArea->top, monitor.top),
                      std::min(workArea->right, monitor.right), std::min(workArea->bottom, monitor.bottom)};
    return shared.left < shared.right && shared.top < shared.bottom ? shared : monitor;
}

} // namespace forms::x11
