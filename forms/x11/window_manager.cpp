/*
 * Packs a request about one window into a single client message event and queues it for the root
 * window, waiting for no answer.
 */
#include "window_manager.h"

#include "display.h"

#include <algorithm>

namespace forms::x11 {

void SendToWindowManager(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type,
                         const std::array<std::uint32_t, 5>& items) noexcept
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::copy(items.begin(), items.end(), message.data.data32);
    // The event is sent as 32 bytes, which is what the structure holds.
    static_assert(sizeof message == 32);
    // The window itself is named only inside the event; the masks choose who hears it, and a
    // window manager holds the redirect one.
    xcb_send_event(c, 0, Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

} // namespace forms::x11
