#include "event_loop.h"

#include "desktop.h"
#include "display.h"
#include "events.h"
#include "form_window.h"
#include "pointer.h"

#include <algorithm>
#include <array>
#include <utility>
#include <poll.h>

namespace forms::x11 {

std::optional<Clock::time_point> EarliestDue() noexcept
{
    std::optional<Clock::time_point> earliest;
    for (const HWND__* window : Windows())
        for (const TimerSlot& slot : window->timers)
            if (!earliest || slot.due < *earliest)
                earliest = slot.due;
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

std::int32_t scopes = 0;
std::vector<std::unique_ptr<FormWindow>> retired;

TimerSlot* FindSlot(HWND__& window, std::uintptr_t id) noexcept
{
    for (TimerSlot& slot : window.timers)
        if (slot.id == id)
            return &slot;
    return nullptr;
}

// What the last wait learnt of the connection, for the pass that follows it.
enum class Socket { Unknown, Quiet, Readable };
Socket seen = Socket::Unknown;

} // namespace

HandlerScope::HandlerScope() noexcept
{
    ++scopes;
}

HandlerScope::~HandlerScope()
{
    if (--scopes > 0)
        return;
    // Freeing a form window runs no handler, so nothing joins the list meanwhile.
    std::vector<std::unique_ptr<FormWindow>> gone = std::move(retired);
    retired.clear();
}

void Retire(std::unique_ptr<FormWindow> form) noexcept
{
    if (scopes == 0)
        return;  // freed here and now
    try {
        retired.push_back(std::move(form));
    } catch (...) {
        // Without room to keep it, the window had best leak rather than be freed under a handler.
        static_cast<void>(form.release());
    }
}

namespace {

void Handle(const xcb_generic_event_t& event)
{
    // The errors of requests made without a reply: what failed is left as it was.
    if (event.response_type == 0 || HeardByPointer(event))
        return;
    if (HWND__* window = FindWindow(EventWindow(event))) {
        const HandlerScope scope;
        Dispatch(*window, event);
    } else {
        HandleDesktopEvent(event);
    }
}

} // namespace

void DispatchPending()
{
    xcb_connection_t* c = OpenedConnection();
    const Socket socket = std::exchange(seen, Socket::Unknown);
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
    // Handlers may make and take down windows and timers: what is due is settled first, by
    // numbers that stay with a window and a timer, and each is looked up again after every tick.
    // A program's few timers are listed on the stack, so that a tick allocates nothing.
    using Due = std::pair<std::uint64_t, std::uintptr_t>;
    std::array<Due, 16> few;
    std::size_t count = 0;
    std::vector<Due> many;
    for (const HWND__* window : Windows())
        for (const TimerSlot& slot : window->timers)
            if (slot.due <= now) {
                if (count < few.size())
                    few[count++] = Due{window->serial, slot.id};
                else
                    many.emplace_back(window->serial, slot.id);
            }
    for (std::size_t i = 0; i < count + many.size(); ++i) {
        const auto [serial, id] = i < count ? few[i] : many[i - count];
        HWND__* window = FindWindowBySerial(serial);
        TimerSlot* slot = window ? FindSlot(*window, id) : nullptr;
        if (!slot)
            continue;
        slot->due = NextDue(*slot, now);
        {
            const HandlerScope scope;
            RaiseTimer(*window, id);
        }
        window = FindWindowBySerial(serial);
        slot = window ? FindSlot(*window, id) : nullptr;
        if (slot)
            slot->due = NextDue(*slot, Clock::now());
    }
}

void WaitForWork(std::optional<Clock::duration> longest)
{
    xcb_connection_t* c = OpenedConnection();
    if (c) {
        FlushRequests(c);
        if (EventWaiting(c)) {
            seen = Socket::Unknown;
            return;
        }
    }
    std::optional<Clock::duration> wait = longest;
    if (const auto due = EarliestDue()) {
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
    pollfd descriptor{c ? xcb_get_file_descriptor(c) : -1, POLLIN, 0};
    const int ready = poll(&descriptor, c ? 1 : 0, timeout);
    if (c)
        seen = ready == 0 ? Socket::Quiet : ready > 0 ? Socket::Readable : Socket::Unknown;
    if (c && ready > 0)
        EndIfDisconnected(c);
}

} // namespace forms::x11
