#pragma once
// The program's one connection to the X server and what it learns of the server once.
#include "xlib.h"

#include <string>

namespace forms::x11 {

// Opened on first use; raises forms::Error when there is no display to open.
Display* Connection();
// Null while nothing has opened the connection: flushing and waiting need no display.
Display* OpenedConnection() noexcept;

// The atoms the backend speaks, interned in one request when the connection opens.
struct KnownAtoms {
    Atom wmProtocols, wmDeleteWindow, utf8String, motifWmHints;
    Atom netWmName, netWmIcon, netWmPid, netWmState, netWmStateAbove, netWmStateSkipTaskbar,
        netWmStateSkipPager, netWmMoveResize, netSupported, netSupportingWmCheck, netWorkarea,
        netCurrentDesktop, netWmStateSticky, netWmDesktop, netWmUserTime, netWmWindowType,
        netWmWindowTypeUtility, wmTakeFocus;
};
const KnownAtoms& Atoms();

// Sends the requests made since the last flush or reply, and nothing when there are none: Xlib's
// own flush reads the connection twice even then.
void FlushRequests(Display* display);
// A reply has come: every request made before it has gone with it.
void RequestsSent(Display* display) noexcept;

// Whether the server has the Shape extension with input shapes (version 1.1).
bool HasInputShape();
// Whether the server answers XRRGetMonitors (RandR 1.5), and the number of its first event.
bool HasMonitors();
int RandrEventBase();

// Whether a window manager runs now and says it does what the atom names.
bool WindowManagerSupports(Atom feature);
// The name the running window manager gives itself; empty without one.
std::string WindowManagerName();

} // namespace forms::x11
