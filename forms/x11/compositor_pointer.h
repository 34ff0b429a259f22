#pragma once
// In a Wayland session, the pointer as the compositor's own shell pushes it over the session bus
// (forms/dbus/), for the ticks to read in place of XWayland's, which sees the pointer only over
// X windows. In an X11 session none of it is started.
#include "forms/dbus/compositor_pointer.h"
#include "forms/platform/geometry.h"

#include <memory>
#include <optional>
#include <poll.h>

namespace forms::x11 {

struct CompositorLink {
    bool decided = false;  // started, or found to be of no use, at the first look at the pointer
    std::unique_ptr<dbus::CompositorPointer> pointer;
    int wake[2] = {-1, -1};  // written by a caught signal to end the program, the script unloaded
};

// Opens the link anew: in a Wayland session, the session bus and the desktop's script or
// extension; then says the Wayland notice. Nothing at all in an X11 session.
void StartCompositorPointer(bool wayland);
// The latest pushed position in root coordinates; nothing while none is had. The first call
// starts the link, once the program has made sure that it runs alone.
std::optional<Point> PushedPointer();
// The compositor has pushed a position, and so tells each move (warps too) as it comes: the
// ticks need no question of XWayland's.
bool CompositorTellsPointer() noexcept;
// What the loop's wait adds to its poll, at most two: the bus while a timer rests (a wait for a
// tick ends in the tick, which reads the bus anyway: a push would only wake the loop twice a
// tick), and the signals.
int CompositorDescriptors(pollfd* into, bool resting) noexcept;
// Reads what the bus brought, without waiting: a new position wakes a resting timer, as a raw
// motion does. A signal caught ends the program here.
void HearCompositor() noexcept;
// At every end of the program: the script out of KWin, the connection closed.
void EndCompositorPointer() noexcept;

} // namespace forms::x11
