#pragma once
// The backend's message loop in parts: the program's main loop, DoEvents and a drag in
// progress each put them together as they need.
#include "native.h"

#include <optional>

namespace forms::x11 {

// Handles every X event that has arrived, without waiting for more.
void DispatchPending();
// Raises each timer that is due, once, however many ticks it has missed.
void RaiseDueTimers();
// When the first of the running timers falls due next; nothing while none runs.
std::optional<Clock::time_point> EarliestDue() noexcept;
// Sends what is buffered, then sleeps until an event arrives, a timer falls due or `longest`
// has passed.
void WaitForWork(std::optional<Clock::duration> longest = std::nullopt);

} // namespace forms::x11
