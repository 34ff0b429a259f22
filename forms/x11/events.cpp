#include "events.h"

namespace forms::x11 {

namespace {

// Taken from libxcb's queue to learn whether there was one, and kept for the next ask.
Event held;

template <class Kind>
const Kind& As(const xcb_generic_event_t& event) noexcept
{
    return reinterpret_cast<const Kind&>(event);
}

} // namespace

Event NextEvent(xcb_connection_t* c, bool read) noexcept
{
    if (held)
        return std::move(held);
    return Event(read ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c));
}

bool EventWaiting(xcb_connection_t* c) noexcept
{
    if (!held)
        held.reset(xcb_poll_for_queued_event(c));
    return held != nullptr;
}

std::uint8_t EventType(const xcb_generic_event_t& event) noexcept
{
    return event.response_type & 0x7F;  // the high bit marks an event a client sent
}

xcb_window_t EventWindow(const xcb_generic_event_t& event) noexcept
{
    switch (EventType(event)) {
    case XCB_EXPOSE: return As<xcb_expose_event_t>(event).window;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: return As<xcb_button_press_event_t>(event).event;
    case XCB_MOTION_NOTIFY: return As<xcb_motion_notify_event_t>(event).event;
    case XCB_CONFIGURE_NOTIFY: return As<xcb_configure_notify_event_t>(event).event;
    case XCB_GRAVITY_NOTIFY: return As<xcb_gravity_notify_event_t>(event).event;
    case XCB_MAP_NOTIFY: return As<xcb_map_notify_event_t>(event).event;
    case XCB_UNMAP_NOTIFY: return As<xcb_unmap_notify_event_t>(event).event;
    case XCB_REPARENT_NOTIFY: return As<xcb_reparent_notify_event_t>(event).event;
    case XCB_DESTROY_NOTIFY: return As<xcb_destroy_notify_event_t>(event).event;
    case XCB_CLIENT_MESSAGE: return As<xcb_client_message_event_t>(event).window;
    case XCB_PROPERTY_NOTIFY: return As<xcb_property_notify_event_t>(event).window;
    default: return XCB_WINDOW_NONE;
    }
}

} // namespace forms::x11
