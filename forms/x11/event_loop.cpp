// The message loop's parts: the events from the server, one at a time, and what kind each is and
// for which window; the timers; the wait for either; and freeing windows only between handlers.
#include "form_window.h"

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
    Event& held = State().held;
    if (held)
        return std::move(held);
    return Event(read ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c));
}

bool EventWaiting(xcb_connection_t* c) noexcept
{
    Event& held = State().held;
    if (!held)
        held.reset(xcb_poll_for_queued_event(c));
    return held != nullptr;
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

// A timer rests while its last tick's counts stand, where XInput 2's raw events would tell of
// the pointer moving: without them every tick asks.
bool Resting(const TimerSlot& slot) noexcept
{
    const Backend& b = State();
    return slot.restsAt && b.listening && slot.restsAt->first == b.actions && slot.restsAt->second == b.events;
}

bool AnyResting() noexcept
{
    for (const WindowRecord* window : State().windows)
        for (const TimerSlot& slot : window->timers)
            if (Resting(slot))
                return true;
    return false;
}

// When resting ticks must look at the pointer again, for a warp.
Clock::time_point RestingQuestionDue() noexcept
{
    const std::optional<PointerReply>& last = State().lastPointer;
    return last ? last->at + RestingQuestion : Clock::now();
}

// When a timer's next tick is to run: a rest that something has ended ends with a tick at once.
Clock::time_point DueAt(const TimerSlot& slot, Clock::time_point now) noexcept
{
    if (Resting(slot))
        return RestingQuestionDue();
    return slot.restsAt ? std::min(slot.due, now) : slot.due;
}

} // namespace

std::optional<Clock::time_point> EarliestDue() noexcept
{
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> earliest;
    for (const WindowRecord* window : State().windows)
        for (const TimerSlot& slot : window->timers)
            if (const Clock::time_point due = DueAt(slot, now); !earliest || due < *earliest)
                earliest = due;
    return earliest;
}

namespace {

// The first whole interval from the start that lies after `now`: a late tick does not push the
// later ones back, and those a slow handler has missed are not made up for.
Clock::time_point NextDue(const TimerSlot& slot, Clock::time_point now)
{
    const auto ticks = (now - slot.start) / slot.interval + 1;
    return slot.start + ticks * slot.interval;
}

TimerSlot* FindSlot(WindowRecord& window, std::uintptr_t id) noexcept
{
    for (TimerSlot& slot : window.timers)
        if (slot.id == id)
            return &slot;
    return nullptr;
}

} // namespace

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
    ++State().events;
    // The errors of requests made without a reply: what failed is left as it was.
    if (event.response_type == 0 || HeardByPointer(event))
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
    const Clock::time_point now = Clock::now();
    Backend& b = State();
    // Resting ticks run again only to ask the pointer anew; then its last answer does not serve,
    // unless it is the answer to that question, asked ahead, come this pass.
    const bool answered = b.lastPointer && b.lastPointer->askedAhead && b.lastPointer->pass == b.pass;
    const bool ask = AnyResting() && (answered || now >= RestingQuestionDue());
    if (ask && !answered)
        b.lastPointer.reset();
    // Handlers may make and take down windows and timers: what is due is settled first, by
    // numbers that stay with a window and a timer, and each is looked up again after every tick.
    // A program's few timers are listed on the stack, so that a tick allocates nothing.
    using Due = std::pair<std::uintptr_t, std::uintptr_t>;
    std::array<Due, 16> few;
    std::size_t count = 0;
    std::vector<Due> many;
    for (const WindowRecord* window : State().windows)
        for (const TimerSlot& slot : window->timers)
            if (Resting(slot) ? ask && slot.due <= now : DueAt(slot, now) <= now) {
                if (count < few.size())
                    few[count++] = Due{window->handle, slot.id};
                else
                    many.emplace_back(window->handle, slot.id);
            }
    // The next question a tick will ask, asked ahead: that of a timer that follows a moving
    // pointer, else the resting timers' look for a warp.
    std::optional<Clock::time_point> askAhead;
    for (std::size_t i = 0; i < count + many.size(); ++i) {
        const auto [handle, id] = i < count ? few[i] : many[i - count];
        WindowRecord* window = FindRecord(handle);
        TimerSlot* slot = window ? FindSlot(*window, id) : nullptr;
        if (!slot)
            continue;
        slot->due = NextDue(*slot, now);
        const auto before = std::make_pair(b.actions, b.events);
        const unsigned long reads = b.pointerReads;
        {
            const HandlerScope scope;
            RaiseTimer(*window, id);
        }
        window = FindRecord(handle);
        slot = window ? FindSlot(*window, id) : nullptr;
        if (!slot)
            continue;
        slot->due = NextDue(*slot, Clock::now());
        const auto after = std::make_pair(b.actions, b.events);
        // Only a tick that follows the pointer is known to do the same while nothing moves: a
        // handler that reads nothing of it may go by the clock or by state of its own.
        if (after == before && b.pointerReads != reads && b.listening)
            slot->restsAt = after;
        else
            slot->restsAt.reset();
        if (b.pointerReads != reads && !slot->restsAt && (!askAhead || slot->due < *askAhead))
            askAhead = slot->due;
    }
    if (!askAhead && AnyResting())
        askAhead = RestingQuestionDue();
    if (askAhead)
        AskPointerAhead(*askAhead);
}

void Wait(std::optional<Clock::duration> longest)
{
    xcb_connection_t* c = OpenedConnection();
    Socket& seen = State().seen;
    HearCompositor();
    if (c) {
        xcb_flush(c);
        FlushAhead();
        if (EventWaiting(c)) {
            seen = Socket::Unknown;
            return;
        }
    }
    std::optional<Clock::duration> wait = longest;
    if (auto due = EarliestDue()) {
        // The answer asked ahead for that tick wakes the loop, a little after the tick is due.
        if (due == AheadDue())
            *due += AheadGrace;
        const auto untilDue = std::max<Clock::duration>(*due - Clock::now(), Clock::duration::zero());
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
    const int extra = CompositorDescriptors(&descriptors[2], AnyResting());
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

void NoteAction() noexcept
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
