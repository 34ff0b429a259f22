#include "pointer.h"

#include "display.h"
#include "event_loop.h"
#include "events.h"
#include "raw_input.h"

#include <algorithm>
#include <poll.h>

namespace forms::x11 {

namespace {

struct Reply {
    xcb_window_t window = XCB_WINDOW_NONE;  // what it was asked of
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
bool listening = false;

void SelectRawEvents(xcb_connection_t* c, bool on) noexcept
{
    SelectRawInput(c, Root(), on);
    listening = on;
}

// Whether a resting reply may serve now. A warp is seen only by asking, so a tick that would
// leave the next one a reply older than RestingReplyLife asks now: the server is asked at least
// that often, not at the first tick after it.
bool Young(const Reply& reply) noexcept
{
    const Clock::time_point now = Clock::now();
    const std::optional<Clock::time_point> next = EarliestDue();
    return std::max(now, next.value_or(now)) - reply.at < RestingReplyLife;
}

// Whether the last reply still tells where the pointer is.
bool Serves(const Reply& reply, xcb_connection_t* c) noexcept
{
    if (reply.pass == pass)
        return true;
    if (!reply.resting || !listening || !Young(reply))
        return false;
    // A raw event may have come unread since the pass began: then the server is asked.
    if (quietPass)
        return true;
    if (EventWaiting(c))
        return false;
    pollfd connection{xcb_get_file_descriptor(c), POLLIN, 0};
    return poll(&connection, 1, 0) == 0;
}

Owned<xcb_query_pointer_reply_t> QueryPointer(xcb_connection_t* c, xcb_window_t window) noexcept
{
    return Answer<xcb_query_pointer_reply_t>(c, xcb_query_pointer(c, window));
}

const Reply& Ask(xcb_connection_t* c, const HWND__* window)
{
    xcb_window_t target = window ? window->id : Root();
    auto reply = QueryPointer(c, target);
    if (!reply && window) {
        // The window has gone under us: the root still knows where the pointer is.
        target = Root();
        reply = QueryPointer(c, target);
    }
    Reply made{target, 0, 0, 0, 0, false, listening, Clock::now(), pass};
    if (reply) {
        made.rootX = reply->root_x;
        made.rootY = reply->root_y;
        made.windowX = reply->win_x;
        made.windowY = reply->win_y;
        made.sameScreen = reply->same_screen != 0;
    }
    last = made;
    // Found where it was, the pointer rests: from now on its raw events can tell when it moves.
    // This reply was asked before they were selected, so the next is the first to rest on them.
    const bool rests = previous && previous->x == made.rootX && previous->y == made.rootY;
    previous = POINT{made.rootX, made.rootY};
    if (rests && !listening && QueryRawInput(c).present)
        SelectRawEvents(c, true);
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

POINT PointerPosition(xcb_connection_t* c)
{
    // Asked of a window the program shows, so that its place comes with the answer.
    const Reply& reply = last && Serves(*last, c) ? *last : Ask(c, FirstMapped());
    return POINT{reply.rootX, reply.rootY};
}

std::optional<POINT> WindowCornerFromPointer(const HWND__& window)
{
    const bool usable = last && last->window == window.id && Serves(*last, window.connection);
    const Reply& reply = usable ? *last : Ask(window.connection, &window);
    if (reply.window != window.id || !reply.sameScreen)
        return std::nullopt;
    return POINT{reply.rootX - reply.windowX, reply.rootY - reply.windowY};
}

void BeginPass(bool quiet) noexcept
{
    ++pass;
    quietPass = quiet;
}

bool HeardByPointer(const xcb_generic_event_t& event) noexcept
{
    switch (EventType(event)) {
    case XCB_GE_GENERIC:
        if (!IsRawInputEvent(event))
            return false;
        if (last && last->resting)
            last.reset();
        // While it moves, every tick asks anyway: a raw event each few milliseconds would only
        // wake the loop for nothing. Found resting again, it is listened for again.
        if (listening)
            if (xcb_connection_t* c = OpenedConnection())
                SelectRawEvents(c, false);
        return true;
    case XCB_CONFIGURE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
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
