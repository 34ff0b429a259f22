// The message loop's parts: the events from the server, one at a time, and what kind each is and
// for which window; the timers; the wait for either; and freeing windows only between handlers.
#include "form_window.h"
#include "question_ahead.h"

#include "forms/platform/events.h"

#include <algorithm>
#include <array>
#include <utility>
#include <poll.h>

namespace forms::x11 {


namespace {

template <class Kind>
const Kind& As(const xcb_generic_event_t& event) noexcept
{
    return reinterpret_cast<const Kind&>(event);
}

} // namespace

Event NextEvent(xcb_connection_t* c, bool read) noexcept
{
    Event& peeked = State().peeked;
    if (peeked)
        return std::move(peeked);
    return Event(read ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c));
}

bool EventWaiting(xcb_connection_t* c) noexcept
{
    Event& peeked = State().peeked;
    if (!peeked)
        peeked.reset(xcb_poll_for_queued_event(c));
    return peeked != nullptr;
}

std::uint8_t EventType(const xcb_generic_event_t& event) noexcept
{
    return event.response_type & 0x7F;  // the high bit marks an event a client sent
}

xcb_window_t EventWindow(const xcb_generic_event_t& event) noexcept
{
    switch (EventType(event)) {
    case XCB_EXPOSE: return As<xcb_expose_event_t>(event).window;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: return As<xcb_button_press_event_t>(event).event;
    case XCB_MOTION_NOTIFY: return As<xcb_motion_notify_event_t>(event).event;
    case XCB_CONFIGURE_NOTIFY: return As<xcb_configure_notify_event_t>(event).event;
    case XCB_GRAVITY_NOTIFY: return As<xcb_gravity_notify_event_t>(event).event;
    case XCB_MAP_NOTIFY: return As<xcb_map_notify_event_t>(event).event;
    case XCB_UNMAP_NOTIFY: return As<xcb_unmap_notify_event_t>(event).event;
    case XCB_REPARENT_NOTIFY: return As<xcb_reparent_notify_event_t>(event).event;
    case XCB_DESTROY_NOTIFY: return As<xcb_destroy_notify_event_t>(event).event;
    case XCB_CLIENT_MESSAGE: return As<xcb_client_message_event_t>(event).window;
    case XCB_PROPERTY_NOTIFY: return As<xcb_property_notify_event_t>(event).window;
    default: return XCB_WINDOW_NONE;
    }
}



namespace {

Moment ToMoment(Clock::time_point time) noexcept
{
    return time.time_since_epoch();
}

Clock::time_point FromMoment(Moment moment) noexcept
{
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(moment));
}

// The timers' rests as X tells of what ends them: XInput 2's raw events tell of a resting
// pointer moving, or the compositor's pushes, which tell of every move; the server's answers
// are the looks.
class Host final : public TimerHost {
public:
    Moment Now() const noexcept override { return ToMoment(Clock::now()); }
    void Tick(std::uintptr_t handle, std::uintptr_t id) override
    {
        if (WindowRecord* window = FindRecord(handle)) {
            const HandlerScope scope;
            RaiseTimer(*window, id);
        }
    }
    bool HearsPointer() const noexcept override { return State().listening || CompositorTellsPointer(); }
    std::optional<Moment> LastLook() const noexcept override
    {
        const std::optional<PointerReply>& last = State().lastPointer;
        return last ? std::optional(ToMoment(last->at)) : std::nullopt;
    }
    bool LookAnswered() const noexcept override { return AnsweredAheadThisPass(); }
    void LookAgain() noexcept override { State().lastPointer.reset(); }
    bool ToldEveryMove() const noexcept override { return CompositorTellsPointer(); }
};

Host host;

} // namespace

std::optional<Clock::time_point> EarliestDue() noexcept
{
    const std::optional<Moment> due = State().timers.EarliestDue(host);
    return due ? std::optional(FromMoment(*due)) : std::nullopt;
}

HandlerScope::HandlerScope() noexcept
{
    ++State().handlerScopes;
}

HandlerScope::~HandlerScope()
{
    Backend& b = State();
    if (--b.handlerScopes > 0)
        return;
    // Freeing a form window runs no handler, so nothing joins the list meanwhile.
    std::vector<std::unique_ptr<FormWindow>> gone = std::move(b.retired);
    b.retired.clear();
}

void Retire(std::unique_ptr<FormWindow> form) noexcept
{
    Backend& b = State();
    if (b.handlerScopes == 0)
        return;  // freed here and now
    try {
        b.retired.push_back(std::move(form));
    } catch (...) {
        // Without room to keep it, the window had best leak rather than be freed under a handler.
        static_cast<void>(form.release());
    }
}

namespace {

void Handle(const xcb_generic_event_t& event)
{
    State().timers.NoteChange();
    // The errors of requests made without a reply: what failed is left as it was.
    if (event.response_type == 0) {
        NoteError(reinterpret_cast<const xcb_generic_error_t&>(event));
        return;
    }
    if (HeardByPointer(event) || HeardByDrag(event) || HandleSingleCopyEvent(event))
        return;
    if (WindowRecord* window = FindRecordOf(EventWindow(event))) {
        const HandlerScope scope;
        Dispatch(*window, event);
    } else {
        HandleDesktopEvent(event);
    }
}

} // namespace

void DispatchEvents()
{
    xcb_connection_t* c = OpenedConnection();
    const Socket socket = std::exchange(State().seen, Socket::Unknown);
    HearCompositor();
    BeginPass(socket == Socket::Quiet);
    if (!c)
        return;
    EndIfDisconnected(c);
    // After a wait, the socket is read once and only when it has something; what libxcb read
    // with a reply meanwhile is in its queue already. Without a wait before, it is read until
    // it has no more.
    const auto drain = [c](bool read) {
        while (const Event event = NextEvent(c, read))
            Handle(*event);
    };
    drain(socket == Socket::Unknown);
    if (socket != Socket::Readable)
        return;
    // The queue is empty: this reads.
    if (const Event event = NextEvent(c, true)) {
        Handle(*event);
        drain(false);
    }
}

void RaiseDueTimers()
{
    // The next question a tick will ask, asked ahead.
    if (const std::optional<Moment> look = State().timers.RaiseDue(host))
        AskPointerAhead(FromMoment(*look));
}

void Wait(std::optional<Clock::duration> longest)
{
    xcb_connection_t* c = OpenedConnection();
    Socket& seen = State().seen;
    if (c) {
        xcb_flush(c);
        FlushAhead();
        if (EventWaiting(c)) {
            seen = Socket::Unknown;
            return;
        }
    }
    std::optional<Clock::duration> wait = longest;
    if (const std::optional<Clock::time_point> due = EarliestDue()) {
        const auto untilDue = std::max<Clock::duration>(WaitEnd(*due) - Clock::now(), Clock::duration::zero());
        wait = wait ? std::min(*wait, untilDue) : untilDue;
    }
    // Rounded up, so that a timer is due when the wait ends rather than a moment before.
    int timeout = -1;
    if (wait)
        timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(
            std::chrono::ceil<std::chrono::milliseconds>(*wait).count(), 1 << 30));
    if (!c && !wait)
        return;  // nothing could ever end the wait
    std::array<pollfd, 4> descriptors{pollfd{c ? xcb_get_file_descriptor(c) : -1, POLLIN, 0},
                                      pollfd{AheadDescriptor(), POLLIN, 0}, pollfd{-1, 0, 0}, pollfd{-1, 0, 0}};
    const int extra = CompositorDescriptors(&descriptors[2], State().timers.AnyResting(host));
    const int ready = poll(descriptors.data(), static_cast<nfds_t>(2 + extra), timeout);
    if (c)
        seen = ready < 0 ? Socket::Unknown : descriptors[0].revents ? Socket::Readable : Socket::Quiet;
    if (c && descriptors[0].revents)
        EndIfDisconnected(c);
}

} // namespace forms::x11

namespace forms::platform {

void DispatchPending()
{
    x11::DispatchEvents();
    x11::RaiseDueTimers();
}

void WaitForWork()
{
    x11::Wait(std::nullopt);
}

void EndTimerRests() noexcept
{
    x11::Acted();
}

void Flush() noexcept
{
    if (xcb_connection_t* connection = x11::OpenedConnection())
        xcb_flush(connection);
    x11::FlushAhead();
}

bool HasWindows() noexcept
{
    return !x11::State().windows.empty();
}

} // namespace forms::platform
