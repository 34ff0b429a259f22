// The desktop as the program sees it: Windows' virtual screen over the server's root window, the
// primary monitor's corner at (0, 0), in the program's pixels on a scaled desktop. Every position
// between the program and the server passes through Mapping(). The monitors come from RandR, the
// work area from the window manager.
#include "backend.h"

#include "forms/reach.h"

#include <algorithm>
#include <cstdlib>

namespace forms::x11 {

namespace {

struct ServerMonitor {
    Rect rect;
    bool primary;
};

std::int32_t ReadScale(const char* resources)
{
    return DesktopScale(std::getenv("GDK_SCALE"), std::getenv("QT_SCALE_FACTOR"), resources);
}

// The root's RESOURCE_MANAGER as it is now.
std::string Resources()
{
    return PropertyText(Root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING);
}

// The active monitors, one of them primary (the first when RandR names none); the whole screen
// when RandR knows of none.
std::vector<ServerMonitor> ServerMonitors(xcb_connection_t* c)
{
    std::vector<ServerMonitor> monitors;
    if (State().randrMonitors) {
        const Owned<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, Root(), 1), nullptr));
        if (reply)
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t& m = *it.data;
                if (m.width > 0 && m.height > 0)
                    monitors.push_back({Rect{m.x, m.y, m.x + m.width, m.y + m.height}, m.primary != 0});
            }
    }
    if (!monitors.empty() &&
        std::none_of(monitors.begin(), monitors.end(), [](const ServerMonitor& m) { return m.primary; }))
        monitors.front().primary = true;
    if (monitors.empty()) {
        // The root's size now, which may have changed since the connection opened.
        const auto root = Answer<xcb_get_geometry_reply_t>(c, xcb_get_geometry(c, Root()));
        const xcb_screen_t& screen = ServerScreen();
        const std::int32_t width = root ? root->width : screen.width_in_pixels;
        const std::int32_t height = root ? root->height : screen.height_in_pixels;
        monitors.push_back({Rect{0, 0, width, height}, true});
    }
    return monitors;
}

// What the window manager leaves to windows on the current desktop (_NET_WORKAREA), if it says.
std::optional<Rect> DesktopWorkArea()
{
    xcb_ewmh_connection_t& ewmh = Ewmh();
    const int screen = State().screenNumber;
    const xcb_get_property_cookie_t areasCookie = xcb_ewmh_get_workarea(&ewmh, screen);
    const xcb_get_property_cookie_t desktopCookie = xcb_ewmh_get_current_desktop(&ewmh, screen);
    xcb_ewmh_get_workarea_reply_t areas{};
    const bool haveAreas = xcb_ewmh_get_workarea_reply(&ewmh, areasCookie, &areas, nullptr) != 0;
    std::uint32_t desktop = 0;
    if (!xcb_ewmh_get_current_desktop_reply(&ewmh, desktopCookie, &desktop, nullptr))
        desktop = 0;
    if (!haveAreas)
        return std::nullopt;
    std::optional<Rect> area;
    if (desktop < areas.workarea_len) {
        // Cardinals, though a position may be negative.
        const xcb_ewmh_geometry_t& g = areas.workarea[desktop];
        const auto item = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
        area = Rect{item(g.x), item(g.y), item(g.x) + item(g.width), item(g.y) + item(g.height)};
    }
    xcb_ewmh_get_workarea_reply_wipe(&areas);
    return area;
}

// The part of the monitor inside the work area; the whole monitor without one.
Rect WorkArea(const Rect& monitor, const std::optional<Rect>& workArea) noexcept
{
    if (!workArea)
        return monitor;
    const Rect shared{std::max(workArea->left, monitor.left), std::max(workArea->top, monitor.top),
                      std::min(workArea->right, monitor.right), std::min(workArea->bottom, monitor.bottom)};
    return shared.left < shared.right && shared.top < shared.bottom ? shared : monitor;
}

// The monitors as the server has them now, at the given scale.
Desktop Read(xcb_connection_t* c, std::int32_t scale)
{
    const std::vector<ServerMonitor> monitors = ServerMonitors(c);
    const auto primary =
        std::find_if(monitors.begin(), monitors.end(), [](const ServerMonitor& m) { return m.primary; });
    Desktop read{VirtualScreen(Point{primary->rect.left, primary->rect.top}, scale), {}};
    const std::optional<Rect> workArea = DesktopWorkArea();
    for (const ServerMonitor& monitor : monitors)
        read.monitors.push_back({read.mapping.ToProgram(monitor.rect),
                                 read.mapping.ToProgram(WorkArea(monitor.rect, workArea)), monitor.primary});
    return read;
}

// From now on the server tells of changes to the outputs and to the root's properties.
void Watch(xcb_connection_t* c)
{
    const std::uint32_t properties[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(c, Root(), XCB_CW_EVENT_MASK, properties);
    if (State().randrMonitors)
        xcb_randr_select_input(c, Root(),
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
}

const Desktop& Current()
{
    Backend& b = State();
    if (!b.desktop) {
        xcb_connection_t* c = Connection();
        Watch(c);
        b.desktop = Read(c, ReadScale(Resources().c_str()));
    }
    return *b.desktop;
}

// Each window at the new scale: as many of the program's pixels, more or fewer of the screen's,
// from the same corner; its shape and picture again.
void Rescale()
{
    for (WindowRecord* window : State().windows) {
        ResizeRecord(*window, window->width, window->height);
        ApplyShape(*window);
        if (window->mapped)
            xcb_clear_area(State().connection, 1, window->id, 0, 0, 0, 0);  // Expose for all of it
    }
}

// A window whose face no monitor shows any more comes back, as Windows brings back its windows:
// by the rule Show keeps.
void BringBackWindows()
{
    for (WindowRecord* window : State().windows) {
        if (!window->mapped)
            continue;
        const Rect rect = RecordRect(*window);
        const Rect place = ReachablePlace(rect, window->shape ? *window->shape : std::vector<Rect>(), WorkAreas());
        if (place.left != rect.left || place.top != rect.top)
            MoveRecord(*window, place.left, place.top);
    }
}

} // namespace

const VirtualScreen& Mapping()
{
    return Current().mapping;
}

std::vector<Rect> WorkAreas()
{
    std::vector<Rect> areas;
    for (const platform::Monitor& monitor : Current().monitors)
        areas.push_back(monitor.work);
    return areas;
}

bool HandleDesktopEvent(const xcb_generic_event_t& event)
{
    Backend& b = State();
    xcb_connection_t* c = b.connection;
    if (!c || !b.desktop || event.response_type == 0)
        return false;
    const int type = EventType(event);
    // RandR's events are selected on the root alone.
    bool changed = b.randrMonitors && (type == b.randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                       type == b.randrEvents + XCB_RANDR_NOTIFY);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (type == XCB_PROPERTY_NOTIFY && EventWindow(event) == Root()) {
        atom = reinterpret_cast<const xcb_property_notify_event_t&>(event).atom;
        changed = atom == b.ewmh._NET_WORKAREA || atom == b.ewmh._NET_CURRENT_DESKTOP ||
                  atom == XCB_ATOM_RESOURCE_MANAGER;
    }
    if (!changed)
        return false;
    const std::int32_t scale = b.desktop->mapping.Scale();
    const std::int32_t newScale = atom == XCB_ATOM_RESOURCE_MANAGER ? ReadScale(Resources().c_str()) : scale;
    b.desktop = Read(c, newScale);
    if (newScale != scale)
        Rescale();
    BringBackWindows();
    return true;
}

} // namespace forms::x11

namespace forms::platform {

std::vector<Monitor> Monitors()
{
    return x11::Current().monitors;
}

} // namespace forms::platform
