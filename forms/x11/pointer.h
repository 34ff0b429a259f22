#pragma once
// Where the pointer is and where the windows lie, from as few questions to the server as will
// do. One QueryPointer on a window answers both: the pointer on the root and in the window,
// hence the window's corner. A reply serves the rest of the loop's pass; while the pointer rests
// (XI2 raw events tell when it moves) and no window has moved, it serves on, but the server is
// asked at least every RestingReplyLife, since a pointer warped by another client makes no raw
// event.
#include "native.h"

#include <chrono>
#include <optional>

namespace forms::x11 {

inline constexpr auto RestingReplyLife = std::chrono::milliseconds(500);

// The pointer in root coordinates.
POINT PointerPosition(xcb_connection_t* connection);
// The client area's corner of a mapped window in root coordinates, from the pointer's reply;
// nothing when the pointer is on another screen, where the reply does not say.
std::optional<POINT> WindowCornerFromPointer(const HWND__& window);

// Told by the loop that a pass begins; `quiet` when it knows nothing has come from the server
// since it last looked, so that a resting reply needs no look at the connection.
void BeginPass(bool quiet) noexcept;
// Learns from an event what it tells of the pointer and of the windows' places; true when it was
// for the pointer alone (an XI2 raw event), which no window handles.
bool HeardByPointer(const xcb_generic_event_t& event) noexcept;
// A window has moved or changed how it shows: its place must be asked again.
void ForgetWindowPlaces() noexcept;
// Whether the raw events are selected now, and so a resting reply may serve; for the tests.
bool ListeningForRawEvents() noexcept;

} // namespace forms::x11
