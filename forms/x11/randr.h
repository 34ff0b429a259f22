#pragma once
// The three RandR requests the backend needs, built here: its library would cost more memory
// than they are worth.
#include "protocol.h"
#include "winapi.h"

#include <cstdint>
#include <vector>

namespace forms::x11 {

// Its events, after the extension's first.
inline constexpr int RandrScreenChangeNotify = 0, RandrNotify = 1;

struct RandrInfo {
    bool monitors = false;  // the server answers GetMonitors (1.5)
    int firstEvent = 0;
};

// Asks for the extension's numbers along with the connection's other first questions.
void PrefetchRandr(xcb_connection_t* connection) noexcept;
// Asks the server whether it has RandR 1.5; a round trip or two.
RandrInfo QueryRandr(xcb_connection_t* connection) noexcept;
// The window hears of changes to the screen, the CRTCs and the outputs.
void SelectRandrChanges(xcb_connection_t* connection, xcb_window_t window) noexcept;

struct RandrMonitor {
    RECT rect;
    bool primary;
};
// The active monitors as the server lists them; empty when it does not answer.
std::vector<RandrMonitor> RandrMonitors(xcb_connection_t* connection, xcb_window_t window);
// The monitors in what follows GetMonitors' reply, `count` of them as far as `bytes` hold them
// whole: each 24 bytes and 4 for each of its outputs.
std::vector<RandrMonitor> ParseMonitors(const std::uint8_t* body, std::size_t bytes, std::uint32_t count);

} // namespace forms::x11
