#pragma once
// XInput 2's raw pointer events, asked for in the two requests this backend needs, built here:
// the extension's own library would cost more memory than everything else it brings.
#include "protocol.h"

namespace forms::x11 {

struct RawInput {
    bool present = false;  // the server speaks XInput 2
    bool touch = false;    // and has raw touch events (2.2)
};

// Asks the server once; later calls answer from what it said.
RawInput QueryRawInput(xcb_connection_t* connection) noexcept;
// Selects raw motion (and touch, when there is) on the window for all master devices, or
// nothing when `on` is false; a request without a reply.
void SelectRawInput(xcb_connection_t* connection, xcb_window_t window, bool on) noexcept;
// Whether the event is one of XInput's.
bool IsRawInputEvent(const xcb_generic_event_t& event) noexcept;

} // namespace forms::x11
