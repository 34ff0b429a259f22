#pragma once
// The program's one connection to the X server and what it learns of the server once.
#include "protocol.h"

#include <string>

namespace forms::x11 {

// Opened on first use; raises forms::Error when there is no display to open.
xcb_connection_t* Connection();
// Null while nothing has opened the connection: flushing and waiting need no display.
xcb_connection_t* OpenedConnection() noexcept;
// The display's name as DISPLAY gives it.
const std::string& DisplayName();
// The screen the display names, and its root window.
const xcb_screen_t& ServerScreen();
xcb_window_t Root();

// The atoms the backend speaks, interned in one round trip when the connection opens.
struct KnownAtoms {
    xcb_atom_t wmProtocols, wmDeleteWindow, utf8String, motifWmHints;
    xcb_atom_t netWmName, netWmIcon, netWmPid, netWmState, netWmStateAbove, netWmStateSkipTaskbar,
        netWmStateSkipPager, netWmMoveResize, netSupported, netSupportingWmCheck, netWorkarea,
        netCurrentDesktop, netWmStateSticky, netWmDesktop, netWmUserTime, netWmWindowType,
        netWmWindowTypeUtility, wmTakeFocus;
};
const KnownAtoms& Atoms();

// Once the server has gone, says so and ends the program: libxcb would leave the connection
// readable for good, and the loop would never sleep again.
void EndIfDisconnected(xcb_connection_t* connection) noexcept;

// Sends the requests made since the last flush; libxcb writes nothing when there are none.
void FlushRequests(xcb_connection_t* connection) noexcept;
// Waits until the server has carried out every request made so far.
void Sync(xcb_connection_t* connection) noexcept;

// Whether the server has the Shape extension with input shapes (version 1.1).
bool HasInputShape();
// Whether the server answers RRGetMonitors (RandR 1.5), and the number of its first event.
bool HasMonitors();
int RandrEventBase();

// Whether a window manager runs now and says it does what the atom names.
bool WindowManagerSupports(xcb_atom_t feature);
// The name the running window manager gives itself; empty without one.
std::string WindowManagerName();

} // namespace forms::x11
