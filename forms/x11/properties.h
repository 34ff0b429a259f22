#pragma once
// Reading and writing window properties: of 32-bit items (atoms, cardinals, windows) and of text.
#include "protocol.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace forms::x11 {

// The items of the property; empty when the window has none of that type or is gone.
std::vector<std::uint32_t> Property32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type);
void SetProperty32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                   std::span<const std::uint32_t> items) noexcept;
void SetProperty32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                   std::uint32_t item) noexcept;
// A property of 8-bit items as text; empty when the window has none of that type or is gone.
std::string PropertyText(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
void SetPropertyText(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                     std::string_view text) noexcept;

} // namespace forms::x11
