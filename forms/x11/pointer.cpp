// The pointer: where it is and where the windows lie, from as few questions to the server as
// will do (one QueryPointer on a window answers both: the pointer on the root and in the window,
// hence the window's corner); and XInput 2's raw events, which tell when a resting pointer moves.
#include "question_ahead.h"

#include <algorithm>
#include <poll.h>

namespace forms::x11 {


namespace {

using Reply = PointerReply;

// Whether the server speaks XInput 2, and has raw touch events (2.2); asked once.
bool HasRawInput(xcb_connection_t* c) noexcept
{
    Backend& b = State();
    if (!b.allowed.rawInput)
        return false;
    if (b.rawInputKnown)
        return b.rawInput;
    b.rawInputKnown = true;
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, &xcb_input_id);
    if (!data || !data->present)
        return false;
    const auto reply = Answer<xcb_input_xi_query_version_reply_t>(c, xcb_input_xi_query_version(c, 2, 2));
    b.rawInputOpcode = data->major_opcode;
    if (reply && reply->major_version >= 2) {
        b.rawInput = true;
        b.rawTouch = reply->major_version > 2 || reply->minor_version >= 2;
    }
    return b.rawInput;
}

// Raw motion (and touch, when there is) on the root for all master devices, or nothing.
void SelectRawEvents(xcb_connection_t* c, bool on) noexcept
{
    Backend& b = State();
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, 0};
    if (on) {
        mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
        if (b.rawTouch)
            mask.bits |= XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_BEGIN | XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_UPDATE |
                         XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_END;
    }
    if (b.hearingReleases)
        mask.bits |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    xcb_input_xi_select_events(c, Root(), 1, &mask.head);
    b.listening = on;
}

bool IsRawInputEvent(const xcb_generic_event_t& event) noexcept
{
    const Backend& b = State();
    if (EventType(event) != XCB_GE_GENERIC || !b.rawInput)
        return false;
    return reinterpret_cast<const xcb_ge_generic_event_t&>(event).extension == b.rawInputOpcode;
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
    const Backend& b = State();
    if (reply.pass == b.pass)
        return true;
    if (!reply.resting || !b.listening || !Young(reply))
        return false;
    // A raw event may have come unread since the pass began: then the server is asked.
    if (b.quietPass)
        return true;
    if (EventWaiting(c))
        return false;
    pollfd connection{xcb_get_file_descriptor(c), POLLIN, 0};
    return poll(&connection, 1, 0) == 0;
}

// The server's answer now, asked of `window`: none when the window has gone, or the server.
Result<xcb_query_pointer_reply_t> PointerIn(xcb_connection_t* c, xcb_window_t window) noexcept
{
    return Answer<xcb_query_pointer_reply_t>(c, xcb_query_pointer(c, window));
}

// An answer of the server's, asked of `target` (null: the question failed), kept as the last.
Reply& Record(const xcb_query_pointer_reply_t* reply, xcb_window_t target, bool resting)
{
    Backend& b = State();
    Reply made{target, 0, 0, 0, 0, false, resting, Clock::now(), b.pass};
    if (reply) {
        made.rootX = reply->root_x;
        made.rootY = reply->root_y;
        made.windowX = reply->win_x;
        made.windowY = reply->win_y;
        made.sameScreen = reply->same_screen != 0;
        made.leftDown = (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0;
    }
    b.lastPointer = made;
    // Found where it was, the pointer rests: from now on its raw events can tell when it moves.
    // This reply was asked before they were selected, so the next is the first to rest on them.
    const bool rests = b.previousPointer && b.previousPointer->x == made.rootX && b.previousPointer->y == made.rootY;
    b.previousPointer = Point{made.rootX, made.rootY};
    xcb_connection_t* c = b.connection.get();
    if (rests && !b.listening && HasRawInput(c))
        SelectRawEvents(c, true);
    return *b.lastPointer;
}

// An answer asked ahead. Asked on another connection, it is not known to come after the raw
// events were selected, so it never rests on them.
const Reply* RecordAhead(const std::optional<AheadAnswer>& answer)
{
    if (!answer)
        return nullptr;
    Reply& reply = Record(answer->reply.get(), answer->window, false);
    reply.askedAhead = true;
    return &reply;
}

const Reply& Ask(xcb_connection_t* c, const WindowRecord* window)
{
    Backend& b = State();
    xcb_window_t target = window ? window->id : Root();
    if (const Reply* ahead = RecordAhead(TakeDueAnswer()); ahead && ahead->window == target)
        return *ahead;
    auto reply = PointerIn(c, target);
    if (reply.error == XCB_WINDOW && window) {
        // The window has gone under us: the root still knows where the pointer is.
        target = Root();
        reply = PointerIn(c, target);
    }
    if (reply.Lost())
        EndIfDisconnected(c);
    return Record(reply.get(), target, b.listening);
}

const WindowRecord* FirstMapped() noexcept
{
    for (const WindowRecord* window : State().windows)
        if (window->mapped)
            return window;
    return nullptr;
}

} // namespace

Point ServerPointer(xcb_connection_t* c)
{
    const std::optional<Reply>& last = State().lastPointer;
    // Asked of a window the program shows, so that its place comes with the answer.
    const Reply& reply = last && Serves(*last, c) ? *last : Ask(c, FirstMapped());
    return Point{reply.rootX, reply.rootY};
}

void AskPointerAhead(Clock::time_point due) noexcept
{
    const Backend& b = State();
    const WindowRecord* window = FirstMapped();
    if (window || b.screen)
        AskAhead(window ? window->id : b.screen->root, due);
}

std::optional<Point> CornerFromPointer(const WindowRecord& window)
{
    xcb_connection_t* c = State().connection.get();
    const std::optional<Reply>& last = State().lastPointer;
    const bool usable = last && last->window == window.id && Serves(*last, c);
    const Reply& reply = usable ? *last : Ask(c, &window);
    if (reply.window != window.id || !reply.sameScreen)
        return std::nullopt;
    return Point{reply.rootX - reply.windowX, reply.rootY - reply.windowY};
}

void BeginPass(bool quiet) noexcept
{
    Backend& b = State();
    ++b.pass;
    b.quietPass = quiet;
    RecordAhead(TakeArrivedAnswer());
}

bool HeardByPointer(const xcb_generic_event_t& event) noexcept
{
    switch (EventType(event)) {
    case XCB_GE_GENERIC:
        if (!IsRawInputEvent(event))
            return false;
        if (reinterpret_cast<const xcb_ge_generic_event_t&>(event).event_type == XCB_INPUT_RAW_BUTTON_RELEASE) {
            ++State().buttonReleases;
            return true;
        }
        if (State().lastPointer && State().lastPointer->resting)
            State().lastPointer.reset();
        // While it moves, every tick asks anyway: a raw event each few milliseconds would only
        // wake the loop for nothing. Found resting again, it is listened for again.
        StopListening();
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
    State().lastPointer.reset();
}

void StopListening() noexcept
{
    if (State().listening)
        if (xcb_connection_t* c = OpenedConnection())
            SelectRawEvents(c, false);
}

bool HearButtonReleases(bool on) noexcept
{
    Backend& b = State();
    xcb_connection_t* c = OpenedConnection();
    if (!c || !HasRawInput(c))
        return false;
    if (b.hearingReleases != on) {
        b.hearingReleases = on;
        SelectRawEvents(c, b.listening);
    }
    return true;
}

} // namespace forms::x11

namespace forms::platform {

Point PointerPosition()
{
    x11::State().timers.NotePointerRead();
    if (const auto pushed = x11::PushedPointer())
        return x11::Mapping().ToProgram(*pushed);
    return x11::Mapping().ToProgram(x11::ServerPointer(x11::Connection()));
}

void ReleasePointer() noexcept
{
    x11::Acted();
    // What holds the pointer is the implicit grab of the press that is being handled.
    if (xcb_connection_t* connection = x11::OpenedConnection())
        xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
}

} // namespace forms::platform
