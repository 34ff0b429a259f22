#pragma once
// Requests to the window manager, which takes them as client messages at the root.
#include "protocol.h"

#include <array>
#include <cstdint>

namespace forms::x11 {

// A message of five 32-bit items about the window; does not flush.
void SendToWindowManager(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t type,
                         const std::array<std::uint32_t, 5>& items) noexcept;

} // namespace forms::x11
