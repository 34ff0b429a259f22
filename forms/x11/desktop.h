#pragma once
// The desktop as the program sees it: Windows' virtual screen over the server's root window,
// the primary monitor's corner at (0, 0), in the program's pixels on a scaled desktop. Every
// position between the program and the server passes through Mapping(). The monitors and the
// scale are read when first asked for and again when RandR, the window manager or a change of
// the X resources tells of a change, never on a tick.
#include "forms/virtual_screen.h"
#include "winapi.h"
#include "protocol.h"

#include <vector>

namespace forms::x11 {

// In the program's coordinates.
struct DesktopMonitor {
    RECT area;
    RECT work;  // what the window manager leaves to windows
    bool primary;
};

const VirtualScreen& Mapping();
// Never empty: without RandR, the whole screen.
const std::vector<DesktopMonitor>& DesktopMonitors();
const DesktopMonitor& PrimaryDesktopMonitor();
// Every monitor's work area.
std::vector<RECT> DesktopWorkAreas();

// An event for the root window: a change of the monitors or the work area renews the desktop and
// brings back any window left on no monitor. False when the event is of no such kind.
bool HandleDesktopEvent(const xcb_generic_event_t& event);

} // namespace forms::x11
