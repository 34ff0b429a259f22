#pragma once
// The screen's monitors, as RandR and the window manager describe them.
#include "winapi.h"
#include "xlib.h"

#include <vector>

namespace forms::x11 {

// The active monitors; the whole screen when RandR knows of none.
std::vector<RECT> MonitorRects(Display* display);
// The primary monitor, else the first one, else the whole screen.
RECT PrimaryMonitor(Display* display);
// The part of the monitor that the window manager leaves to windows (_NET_WORKAREA of the
// current desktop); the whole monitor without one.
RECT WorkArea(Display* display, const RECT& monitor);

} // namespace forms::x11
