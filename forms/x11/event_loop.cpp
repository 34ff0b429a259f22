#include "event_loop.h"

#include "desktop.h"
#include "display.h"
#include "forms/timer.h"

#include <algorithm>
#include <poll.h>

namespace forms::x11 {

namespace {

std::optional<Clock::time_point> EarliestDue()
{
    std::optional<Clock::time_point> earliest;
    for (const HWND__* window : Windows())
        for (const TimerSlot& slot : window->timers)
            if (!earliest || slot.due < *earliest)
                earliest = slot.due;
    return earliest;
}

// The first whole interval from the start that lies after `now`: a late tick does not push the
// later ones back, and those a slow handler has missed are not made up for.
Clock::time_point NextDue(const TimerSlot& slot, Clock::time_point now)
{
    const auto ticks = (now - slot.start) / slot.interval + 1;
    return slot.start + ticks * slot.interval;
}

} // namespace

void DispatchPending()
{
    Display* display = OpenedConnection();
    if (!display)
        return;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (HWND__* window = FindWindow(event.xany.window))
            Dispatch(*window, event);
        else
            HandleDesktopEvent(event);
    }
}

void RaiseDueTimers()
{
    const Clock::time_point now = Clock::now();
    const std::vector<HWND__*>& windows = Windows();
    for (std::size_t w = 0; w < windows.size(); ++w) {
        HWND__* window = windows[w];
        for (std::size_t t = 0; t < window->timers.size(); ++t) {
            TimerSlot& slot = window->timers[t];
            if (slot.due > now)
                continue;
            slot.due = NextDue(slot, now);
            slot.timer->Raise();
            // A handler that took windows down has changed the list: the rest waits a round.
            if (w >= windows.size() || windows[w] != window)
                return;
            slot.due = NextDue(slot, Clock::now());
        }
    }
}

void WaitForWork(std::optional<Clock::duration> longest)
{
    Display* display = OpenedConnection();
    if (display && XEventsQueued(display, QueuedAfterFlush) > 0)
        return;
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
    if (!display && !wait)
        return;  // nothing could ever end the wait
    pollfd descriptor{display ? ConnectionNumber(display) : -1, POLLIN, 0};
    poll(&descriptor, display ? 1 : 0, timeout);
}

} // namespace forms::x11
