#pragma once
// The screen's monitors, as RandR and the window manager describe them.
#include "winapi.h"
#include "protocol.h"

#include <optional>
#include <vector>

namespace forms::x11 {

struct Monitor {
    RECT rect;
    bool primary;
};

// The active monitors, one of them primary (the first when RandR names none); the whole screen
// when RandR knows of none.
std::vector<Monitor> Monitors(xcb_connection_t* connection);
// What the window manager leaves to windows on the current desktop (_NET_WORKAREA), if it says.
std::optional<RECT> DesktopWorkArea(xcb_connection_t* connection);
// The part of the monitor inside the work area; the whole monitor without one.
RECT WorkArea(const RECT& monitor, const std::optional<RECT>& workArea) noexcept;

} // namespace forms::x11
