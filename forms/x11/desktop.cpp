#include "desktop.h"

#include "display.h"
#include "forms/reach.h"
#include "forms/winapi_x11/region.h"
#include "monitors.h"
#include "native.h"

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

// The root's RESOURCE_MANAGER as it is now: Xlib keeps only what it was when the connection opened.
std::string Resources(Display* display)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING,
                           &type, &format, &count, &rest, &data) == Success &&
        data && type == XA_STRING && format == 8)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return text;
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
            XClearArea(window->display, window->id, 0, 0, 0, 0, True);  // Expose for all of it
    }
}

// The monitors as the server has them now; the scale stays what it was at the start.
State Read(Display* display, std::int32_t scale)
{
    const std::vector<Monitor> monitors = Monitors(display);
    const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
    State read{VirtualScreen(POINT{primary->rect.left, primary->rect.top}, scale), {}};
    const std::optional<RECT> workArea = DesktopWorkArea(display);
    for (const Monitor& monitor : monitors)
        read.monitors.push_back({read.mapping.ToProgram(monitor.rect), read.mapping.ToProgram(WorkArea(monitor.rect, workArea)),
                                 monitor.primary});
    return read;
}

// From now on the server tells of changes to the outputs and to the root's properties.
void Watch(Display* display)
{
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, PropertyChangeMask);
    if (HasMonitors())
        XRRSelectInput(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
}

const State& Current()
{
    if (!state) {
        Display* display = Connection();
        Watch(display);
        state = Read(display, ReadScale(XResourceManagerString(display)));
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

bool HandleDesktopEvent(XEvent& event)
{
    Display* display = OpenedConnection();
    if (!display || !state || event.xany.window != DefaultRootWindow(display))
        return false;
    const int randr = RandrEventBase();
    bool changed = false;
    if (HasMonitors() && event.type == randr + RRScreenChangeNotify) {
        XRRUpdateConfiguration(&event);  // Xlib's idea of the screen's size
        changed = true;
    } else if (HasMonitors() && event.type == randr + RRNotify) {
        changed = true;
    } else if (event.type == PropertyNotify) {
        const Atom atom = event.xproperty.atom;
        changed = atom == Atoms().netWorkarea || atom == Atoms().netCurrentDesktop || atom == XA_RESOURCE_MANAGER;
    }
    if (!changed)
        return false;
    const std::int32_t scale = state->mapping.Scale();
    const std::int32_t newScale =
        event.type == PropertyNotify && event.xproperty.atom == XA_RESOURCE_MANAGER ? ReadScale(Resources(display).c_str()) : scale;
    state = Read(display, newScale);
    if (newScale != scale)
        Rescale();
    BringBackWindows();
    return true;
}

} // namespace forms::x11
