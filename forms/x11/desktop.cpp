#include "desktop.h"

#include "display.h"
#include "events.h"
#include "forms/reach.h"
#include "forms/winapi_x11/region.h"
#include "monitors.h"
#include "native.h"
#include "properties.h"
#include "randr.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace forms::x11 {

namespace {

struct State {
    VirtualScreen mapping;
    std::vector<DesktopMonitor> monitors;
};

std::optional<State> state;

std::int32_t ReadScale(const char* resources)
{
    return DesktopScale(std::getenv("GDK_SCALE"), std::getenv("QT_SCALE_FACTOR"), resources);
}

// The root's RESOURCE_MANAGER as it is now.
std::string Resources(xcb_connection_t* c)
{
    return PropertyText(c, Root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING);
}

// Each window at the new scale: as many of the program's pixels, more or fewer of the screen's,
// from the same corner; its shape and picture again.
void Rescale()
{
    for (HWND__* window : Windows()) {
        ResizeWindow(*window, window->width, window->height);
        if (window->region)
            SetWindowRgn(window, window->region, TRUE);
        if (window->mapped)
            xcb_clear_area(window->connection, 1, window->id, 0, 0, 0, 0);  // Expose for all of it
    }
}

// The monitors as the server has them now; the scale stays what it was at the start.
State Read(xcb_connection_t* c, std::int32_t scale)
{
    const std::vector<Monitor> monitors = Monitors(c);
    const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    State read{VirtualScreen(POINT{primary->rect.left, primary->rect.top}, scale), {}};
    const std::optional<RECT> workArea = DesktopWorkArea(c);
    for (const Monitor& monitor : monitors)
        read.monitors.push_back({read.mapping.ToProgram(monitor.rect), read.mapping.ToProgram(WorkArea(monitor.rect, workArea)),
                                 monitor.primary});
    return read;
}

// From now on the server tells of changes to the outputs and to the root's properties.
void Watch(xcb_connection_t* c)
{
    const std::uint32_t properties[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(c, Root(), XCB_CW_EVENT_MASK, properties);
    if (HasMonitors())
        SelectRandrChanges(c, Root());
}

const State& Current()
{
    if (!state) {
        xcb_connection_t* c = Connection();
        Watch(c);
        state = Read(c, ReadScale(Resources(c).c_str()));
    }
    return *state;
}

// A window whose face no monitor shows any more comes back, as Windows brings back its windows:
// by the rule Show keeps.
void BringBackWindows()
{
    for (HWND__* window : Windows()) {
        if (!window->mapped)
            continue;
        const RECT rect = WindowRect(*window);
        const RECT place =
            ReachablePlace(rect, window->region ? window->region->rects : std::vector<RECT>(), DesktopWorkAreas());
        if (place.left != rect.left || place.top != rect.top)
            MoveWindow(*window, place.left, place.top);
    }
}

} // namespace

const VirtualScreen& Mapping()
{
    return Current().mapping;
}

const std::vector<DesktopMonitor>& DesktopMonitors()
{
    return Current().monitors;
}

const DesktopMonitor& PrimaryDesktopMonitor()
{
    const std::vector<DesktopMonitor>& monitors = DesktopMonitors();
    const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const DesktopMonitor& m) { return m.primary; });
    return primary != monitors.end() ? *primary : monitors.front();
}

std::vector<RECT> DesktopWorkAreas()
{
    std::vector<RECT> areas;
    for (const DesktopMonitor& monitor : DesktopMonitors())
        areas.push_back(monitor.work);
    return areas;
}

bool HandleDesktopEvent(const xcb_generic_event_t& event)
{
    xcb_connection_t* c = OpenedConnection();
    if (!c || !state || event.response_type == 0)
        return false;
    const int type = EventType(event);
    const int randr = RandrEventBase();
    // RandR's events are selected on the root alone.
    bool changed = HasMonitors() && (type == randr + RandrScreenChangeNotify || type == randr + RandrNotify);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (type == XCB_PROPERTY_NOTIFY && EventWindow(event) == Root()) {
        atom = reinterpret_cast<const xcb_property_notify_event_t&>(event).atom;
        changed = atom == Atoms().netWorkarea || atom == Atoms().netCurrentDesktop || atom == XCB_ATOM_RESOURCE_MANAGER;
    }
    if (!changed)
        return false;
    const std::int32_t scale = state->mapping.Scale();
    const std::int32_t newScale = atom == XCB_ATOM_RESOURCE_MANAGER ? ReadScale(Resources(c).c_str()) : scale;
    state = Read(c, newScale);
    if (newScale != scale)
        Rescale();
    BringBackWindows();
    return true;
}

} // namespace forms::x11
