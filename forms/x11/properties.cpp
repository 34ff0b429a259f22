#include "properties.h"

#include <climits>
#include <cstring>

namespace forms::x11 {

namespace {

// A length far past any property this backend reads, in 32-bit units, so that one request
// fetches it whole.
constexpr std::uint32_t Whole = 1 << 20;

Owned<xcb_get_property_reply_t> Read(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                     std::uint8_t format)
{
    auto reply = Answer<xcb_get_property_reply_t>(c, xcb_get_property(c, 0, window, property, type, 0, Whole),
                                                  xcb_get_property_reply);
    if (reply && (reply->type != type || reply->format != format))
        reply.reset();
    return reply;
}

std::uint32_t Count(std::size_t size) noexcept
{
    return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<std::uint32_t>(size);
}

} // namespace

std::vector<std::uint32_t> Property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const auto reply = Read(c, window, property, type, 32);
    if (!reply)
        return {};
    std::vector<std::uint32_t> items(static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4);
    if (!items.empty())
        std::memcpy(items.data(), xcb_get_property_value(reply.get()), items.size() * 4);
    return items;
}

void SetProperty32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                   const std::vector<std::uint32_t>& items)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 32, Count(items.size()), items.data());
}

std::string PropertyText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const auto reply = Read(c, window, property, type, 8);
    if (!reply)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

void SetPropertyText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                     std::string_view text)
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 8, Count(text.size()), text.data());
}

} // namespace forms::x11
