#include "display.h"

#include "forms/errors.h"
#include "properties.h"

#include <algorithm>
#include <iterator>

namespace forms::x11 {

namespace {

Display* display = nullptr;
KnownAtoms atoms{};
bool inputShape = false;
bool monitors = false;
int randrEvents = 0;

// Xlib's own handler ends the process on any protocol error, such as a window that another
// client took down meanwhile; a failed request here only leaves its result unchanged.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

void InternAtoms(Display* d)
{
    char* names[] = {
        const_cast<char*>("WM_PROTOCOLS"),
        const_cast<char*>("WM_DELETE_WINDOW"),
        const_cast<char*>("UTF8_STRING"),
        const_cast<char*>("_MOTIF_WM_HINTS"),
        const_cast<char*>("_NET_WM_NAME"),
        const_cast<char*>("_NET_WM_ICON"),
        const_cast<char*>("_NET_WM_PID"),
        const_cast<char*>("_NET_WM_STATE"),
        const_cast<char*>("_NET_WM_STATE_ABOVE"),
        const_cast<char*>("_NET_WM_STATE_SKIP_TASKBAR"),
        const_cast<char*>("_NET_WM_STATE_SKIP_PAGER"),
        const_cast<char*>("_NET_WM_MOVERESIZE"),
        const_cast<char*>("_NET_SUPPORTED"),
        const_cast<char*>("_NET_SUPPORTING_WM_CHECK"),
        const_cast<char*>("_NET_WORKAREA"),
        const_cast<char*>("_NET_CURRENT_DESKTOP"),
    };
    Atom* const targets[] = {
        &atoms.wmProtocols, &atoms.wmDeleteWindow, &atoms.utf8String, &atoms.motifWmHints,
        &atoms.netWmName, &atoms.netWmIcon, &atoms.netWmPid, &atoms.netWmState,
        &atoms.netWmStateAbove, &atoms.netWmStateSkipTaskbar, &atoms.netWmStateSkipPager,
        &atoms.netWmMoveResize, &atoms.netSupported, &atoms.netSupportingWmCheck,
        &atoms.netWorkarea, &atoms.netCurrentDesktop,
    };
    static_assert(std::size(names) == std::size(targets));
    Atom values[std::size(names)] = {};
    if (!XInternAtoms(d, names, static_cast<int>(std::size(names)), False, values))
        throw Error("cannot name the window properties");
    for (std::size_t i = 0; i < std::size(names); ++i)
        *targets[i] = values[i];
}

void LearnExtensions(Display* d)
{
    int event = 0, error = 0, major = 0, minor = 0;
    inputShape = XShapeQueryExtension(d, &event, &error) && XShapeQueryVersion(d, &major, &minor) &&
                 (major > 1 || (major == 1 && minor >= 1));
    major = minor = 0;
    monitors = XRRQueryExtension(d, &event, &error) && XRRQueryVersion(d, &major, &minor) &&
               (major > 1 || (major == 1 && minor >= 5));
    randrEvents = event;
}

} // namespace

Display* Connection()
{
    if (display)
        return display;
    Display* opened = XOpenDisplay(nullptr);
    if (!opened)
        throw Error("cannot open the X display");
    XSetErrorHandler(&IgnoreError);
    try {
        InternAtoms(opened);
    } catch (...) {
        XCloseDisplay(opened);
        throw;
    }
    LearnExtensions(opened);
    display = opened;
    return display;
}

Display* OpenedConnection() noexcept
{
    return display;
}

const KnownAtoms& Atoms()
{
    Connection();
    return atoms;
}

bool HasInputShape()
{
    Connection();
    return inputShape;
}

bool HasMonitors()
{
    Connection();
    return monitors;
}

int RandrEventBase()
{
    Connection();
    return randrEvents;
}

bool WindowManagerSupports(Atom feature)
{
    Display* d = Connection();
    const Window root = DefaultRootWindow(d);
    // The check window names itself while its window manager lives; one that has gone may
    // leave the root's properties behind.
    const auto check = Property32(d, root, atoms.netSupportingWmCheck, XA_WINDOW);
    if (check.empty())
        return false;
    const auto self = Property32(d, check[0], atoms.netSupportingWmCheck, XA_WINDOW);
    if (self.empty() || self[0] != check[0])
        return false;
    const auto supported = Property32(d, root, atoms.netSupported, XA_ATOM);
    return std::find(supported.begin(), supported.end(), feature) != supported.end();
}

} // namespace forms::x11
