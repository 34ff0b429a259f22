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

Rect Shared(const Rect& a, const Rect& b) noexcept
{
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

std::int64_t Area(const Rect& r) noexcept
{
    return r.left < r.right && r.top < r.bottom ? std::int64_t{r.right - r.left} * (r.bottom - r.top) : 0;
}

// The active monitors, one of them primary (the first when RandR names none), each only as far as
// it lies on the root: a monitor may be set anywhere, also beyond the screen, where nothing shows.
// The whole screen when RandR knows of none on it.
std::vector<ServerMonitor> ServerMonitors(xcb_connection_t* c)
{
    const xcb_get_geometry_cookie_t rootCookie = xcb_get_geometry(c, Root());
    std::vector<ServerMonitor> monitors;
    if (State().randrMonitors) {
        const auto reply = Answer<xcb_randr_get_monitors_reply_t>(c, xcb_randr_get_monitors(c, Root(), 1));
        if (reply)
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
                 xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t& m = *it.data;
                monitors.push_back({Rect{m.x, m.y, m.x + m.width, m.y + m.height}, m.primary != 0});
            }
    }
    // The root's size now, which may have changed since the connection opened.
    const auto root = Answer<xcb_get_geometry_reply_t>(c, rootCookie);
    const xcb_screen_t& screen = ServerScreen();
    const Rect whole{0, 0, root ? root->width : screen.width_in_pixels, root ? root->height : screen.height_in_pixels};
    for (ServerMonitor& monitor : monitors)
        monitor.rect = Shared(monitor.rect, whole);
    std::erase_if(monitors, [](const ServerMonitor& m) { return Area(m.rect) == 0; });
    if (!monitors.empty() &&
        std::none_of(monitors.begin(), monitors.end(), [](const ServerMonitor& m) { return m.primary; }))
        monitors.front().primary = true;
    if (monitors.empty())
        monitors.push_back({whole, true});
    return monitors;
}

// What the window manager leaves to windows on the current desktop, if it says: one area over
// all monitors (_NET_WORKAREA), and where it says so, one for each (GNOME's
// _GTK_WORKAREAS_D<desktop>), which the one area's bounding box would overstate.
struct PublishedWorkAreas {
    std::optional<Rect> desktop;
    std::vector<Rect> monitors;
};

Rect Cardinals(const std::uint32_t* item) noexcept
{
    // Cardinals, though a position may be negative.
    const auto at = [item](int i) { return static_cast<std::int32_t>(item[i]); };
    return Rect{at(0), at(1), at(0) + at(2), at(1) + at(3)};
}

std::vector<Rect> MonitorWorkAreas(std::uint32_t desktop)
{
    xcb_connection_t* c = Connection();
    const std::string name = "_GTK_WORKAREAS_D" + std::to_string(desktop);
    const auto atom = Answer<xcb_intern_atom_reply_t>(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data()));
    State().monitorWorkAreas = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    const auto reply = Answer<xcb_get_property_reply_t>(
        c, xcb_get_property(c, 0, Root(), atom->atom, XCB_ATOM_CARDINAL, 0, 1024));
    std::vector<Rect> areas;
    if (!reply || reply->format != 32)
        return areas;
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    for (std::size_t i = 0; i + 4 <= count; i += 4)
        areas.push_back(Cardinals(items + i));
    return areas;
}

PublishedWorkAreas DesktopWorkAreas()
{
    xcb_ewmh_connection_t& ewmh = Ewmh();
    const int screen = State().screenNumber;
    const xcb_get_property_cookie_t areasCookie = xcb_ewmh_get_workarea(&ewmh, screen);
    const xcb_get_property_cookie_t desktopCookie = xcb_ewmh_get_current_desktop(&ewmh, screen);
    xcb_ewmh_get_workarea_reply_t areas{};
    xcb_generic_error_t* error = nullptr;
    const bool haveAreas = xcb_ewmh_get_workarea_reply(&ewmh, areasCookie, &areas, &error) != 0;
    NoteError(std::exchange(error, nullptr));
    std::uint32_t desktop = 0;
    if (!xcb_ewmh_get_current_desktop_reply(&ewmh, desktopCookie, &desktop, &error))
        desktop = 0;
    NoteError(error);
    PublishedWorkAreas found{std::nullopt, MonitorWorkAreas(desktop)};
    if (!haveAreas)
        return found;
    if (desktop < areas.workarea_len) {
        const xcb_ewmh_geometry_t& g = areas.workarea[desktop];
        const std::uint32_t items[] = {g.x, g.y, g.width, g.height};
        found.desktop = Cardinals(items);
    }
    xcb_ewmh_get_workarea_reply_wipe(&areas);
    return found;
}

// The part of the monitor the window manager leaves to windows: the monitor's own work area where
// it gives one (the one that covers most of it), else its part of the desktop's; the whole
// monitor without either.
Rect WorkArea(const Rect& monitor, const PublishedWorkAreas& areas) noexcept
{
    const Rect* best = nullptr;
    for (const Rect& area : areas.monitors)
        if (Area(Shared(area, monitor)) > (best ? Area(Shared(*best, monitor)) : 0))
            best = &area;
    if (best)
        return Shared(*best, monitor);
    if (!areas.desktop)
        return monitor;
    const Rect shared = Shared(*areas.desktop, monitor);
    return Area(shared) > 0 ? shared : monitor;
}

// The monitors as the server has them now, at the given scale.
Desktop Read(xcb_connection_t* c, std::int32_t scale)
{
    const std::vector<ServerMonitor> monitors = ServerMonitors(c);
    const auto primary =
        std::find_if(monitors.begin(), monitors.end(), [](const ServerMonitor& m) { return m.primary; });
    Desktop read{VirtualScreen(Point{primary->rect.left, primary->rect.top}, scale), {}};
    const PublishedWorkAreas workArea = DesktopWorkAreas();
    for (const ServerMonitor& monitor : monitors)
        read.monitors.push_back({read.mapping.ToProgram(monitor.rect),
                                 read.mapping.ToProgram(WorkArea(monitor.rect, workArea)), monitor.primary});
    return read;
}

// The root's events: its properties, and the others' windows while one of ours keeps itself
// in front of them.
void SelectRootEvents(xcb_connection_t* c)
{
    std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (State().watchingStacking)
        events |= XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, Root(), XCB_CW_EVENT_MASK, &events);
}

// From now on the server tells of changes to the outputs and to the root's properties.
void Watch(xcb_connection_t* c)
{
    SelectRootEvents(c);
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
            xcb_clear_area(State().connection.get(), 1, window->id, 0, 0, 0, 0);  // Expose for all of it
    }
}

} // namespace

// A window whose face no monitor shows any more comes back, as Windows brings back its windows:
// by the rule Show keeps.
void BringBackWindows()
{
    for (WindowRecord* window : State().windows) {
        if (!window->mapped)
            continue;
        const Rect rect = RecordRect(*window);
        const Rect place =
            PlaceOnMonitors(rect, window->shape ? *window->shape : std::vector<Rect>(), Current().monitors);
        if (place.left != rect.left || place.top != rect.top)
            MoveRecord(*window, place.left, place.top);
    }
}

const VirtualScreen& Mapping()
{
    return Current().mapping;
}

bool HandleDesktopEvent(const xcb_generic_event_t& event)
{
    Backend& b = State();
    xcb_connection_t* c = b.connection.get();
    if (!c || !b.desktop || event.response_type == 0 || KeepInFront(event))
        return false;
    const int type = EventType(event);
    // RandR's events are selected on the root alone.
    bool changed = b.randrMonitors && (type == b.randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                       type == b.randrEvents + XCB_RANDR_NOTIFY);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (type == XCB_PROPERTY_NOTIFY && EventWindow(event) == Root()) {
        atom = reinterpret_cast<const xcb_property_notify_event_t&>(event).atom;
        changed = atom == b.ewmh._NET_WORKAREA || atom == b.ewmh._NET_CURRENT_DESKTOP ||
                  (atom == b.monitorWorkAreas && atom != XCB_ATOM_NONE) ||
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

void WatchStacking()
{
    Backend& b = State();
    if (b.watchingStacking)
        return;
    Current();  // the root's properties are watched first
    b.watchingStacking = true;
    SelectRootEvents(b.connection.get());
}

} // namespace forms::x11

namespace forms::platform {

std::vector<Monitor> Monitors()
{
    return x11::Current().monitors;
}

} // namespace forms::platform
