#pragma once
// The events from the server, one at a time, and what kind each is and for which window.
#include "protocol.h"

#include <cstdint>

namespace forms::x11 {

using Event = Owned<xcb_generic_event_t>;

// The next event: from those read already, or when `read`, from the connection too; none when
// there is none. An error of a request that had no reply comes as an event too.
Event NextEvent(xcb_connection_t* connection, bool read) noexcept;
// Whether an event has been read already and waits to be handled.
bool EventWaiting(xcb_connection_t* connection) noexcept;

// The event's type, whether the server made it or a client sent it.
std::uint8_t EventType(const xcb_generic_event_t& event) noexcept;
// The window the event is for; none for an error or an event of another kind.
xcb_window_t EventWindow(const xcb_generic_event_t& event) noexcept;

} // namespace forms::x11
