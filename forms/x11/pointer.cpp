#include "pointer.h"

#include "display.h"

#include <X11/extensions/XInput2.h>
#include <poll.h>

namespace forms::x11 {

namespace {

struct Reply {
    Window window = None;  // what it was asked of
    int rootX = 0, rootY = 0;
    int windowX = 0, windowY = 0;
    bool sameScreen = false;  // else the window's place is not in it
    bool resting = false;     // asked while the raw events were selected: serves until one comes
    Clock::time_point at{};
    unsigned long pass = 0;
};

std::optional<Reply> last;
unsigned long pass = 0;
bool quietPass = false;
// Where the question before found the pointer: found there again, the pointer rests.
std::optional<POINT> previous;

enum class RawEvents { Unknown, Missing, Present };
RawEvents rawEvents = RawEvents::Unknown;
int inputOpcode = 0;
bool rawTouch = false;
bool listening = false;

bool HasRawEvents(Display* display)
{
    if (rawEvents == RawEvents::Unknown) {
        int event = 0, error = 0, major = 2, minor = 2;
        const bool present = XQueryExtension(display, "XInputExtension", &inputOpcode, &event, &error) &&
                             XIQueryVersion(display, &major, &minor) == Success && major >= 2;
        rawEvents = present ? RawEvents::Present : RawEvents::Missing;
        rawTouch = present && (major > 2 || minor >= 2);  // touch events came with 2.2
    }
    return rawEvents == RawEvents::Present;
}

void SelectRawEvents(Display* display, bool on) noexcept
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(bits, XI_RawMotion);
        if (rawTouch) {
            XISetMask(bits, XI_RawTouchBegin);
            XISetMask(bits, XI_RawTouchUpdate);
            XISetMask(bits, XI_RawTouchEnd);
        }
    }
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    listening = on;
}

// Whether the last reply still tells where the pointer is.
bool Serves(const Reply& reply, Display* display) noexcept
{
    if (reply.pass == pass)
        return true;
    if (!reply.resting || !listening || Clock::now() - reply.at >= RestingReplyLife)
        return false;
    // A raw event may have come unread since the pass began: then the server is asked.
    if (quietPass)
        return true;
    if (XQLength(display) > 0)
        return false;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    return poll(&connection, 1, 0) == 0;
}

const Reply& Ask(Display* display, const HWND__* window)
{
    Window root = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    Window target = window ? window->id : DefaultRootWindow(display);
    bool sameScreen = XQueryPointer(display, target, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
    if (!sameScreen && root == None && window) {
        // The window has gone under us: the root still knows where the pointer is.
        target = DefaultRootWindow(display);
        sameScreen = XQueryPointer(display, target, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
    }
    RequestsSent(display);
    last = Reply{target, rootX, rootY, windowX, windowY, sameScreen, listening, Clock::now(), pass};
    // Found where it was, the pointer rests: from now on its raw events can tell when it moves.
    // This reply was asked before they were selected, so the next is the first to rest on them.
    const bool rests = previous && previous->x == rootX && previous->y == rootY;
    previous = POINT{rootX, rootY};
    if (rests && !listening && HasRawEvents(display))
        SelectRawEvents(display, true);
    return *last;
}

const HWND__* FirstMapped() noexcept
{
    for (const HWND__* window : Windows())
        if (window->mapped)
            return window;
    return nullptr;
}

} // namespace

POINT PointerPosition(Display* display)
{
    // Asked of a window the program shows, so that its place comes with the answer.
    const Reply& reply = last && Serves(*last, display) ? *last : Ask(display, FirstMapped());
    return POINT{reply.rootX, reply.rootY};
}

std::optional<POINT> WindowCornerFromPointer(const HWND__& window)
{
    const bool usable = last && last->window == window.id && Serves(*last, window.display);
    const Reply& reply = usable ? *last : Ask(window.display, &window);
    if (reply.window != window.id || !reply.sameScreen)
        return std::nullopt;
    return POINT{reply.rootX - reply.windowX, reply.rootY - reply.windowY};
}

void BeginPass(bool quiet) noexcept
{
    ++pass;
    quietPass = quiet;
}

bool HeardByPointer(const XEvent& event) noexcept
{
    switch (event.type) {
    case GenericEvent:
        if (rawEvents != RawEvents::Present || event.xcookie.extension != inputOpcode)
            return false;
        if (last && last->resting)
            last.reset();
        // While it moves, every tick asks anyway: a raw event each few milliseconds would only
        // wake the loop for nothing. Found resting again, it is listened for again.
        if (listening)
            SelectRawEvents(event.xcookie.display, false);
        return true;
    case ConfigureNotify:
    case GravityNotify:
    case MapNotify:
    case UnmapNotify:
    case ReparentNotify:
        ForgetWindowPlaces();
        return false;
    default:
        return false;
    }
}

void ForgetWindowPlaces() noexcept
{
    last.reset();
}

bool ListeningForRawEvents() noexcept
{
    return listening;
}

} // namespace forms::x11
