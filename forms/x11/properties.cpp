#include "properties.h"

#include <algorithm>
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
    auto reply = Answer<xcb_get_property_reply_t>(c, xcb_get_property(c, 0, window, property, type, 0, Whole));
    if (reply && (reply->type != type || reply->format != format))
        reply.reset();
    return reply;
}

std::uint32_t Count(std::size_t size) noexcept
{
    return size > static_cast<std::size_t>(INT_MAX) ? std::uint32_t{INT_MAX} : static_cast<std::uint32_t>(size);
}

} // namespace

std::vector<std::uint32_t> Property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const auto reply = Read(c, window, property, type, 32);
    if (!reply)
        return {};
    std::vector<std::uint32_t> items(std::min<std::size_t>(reply->value_len, ReplyDataBytes(*reply) / 4));
    if (!items.empty())
        std::memcpy(items.data(), ReplyData(*reply), items.size() * 4);
    return items;
}

void SetProperty32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                   std::span<const std::uint32_t> items) noexcept
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 32, Count(items.size()), items.data());
}

void SetProperty32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                   std::uint32_t item) noexcept
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 32, 1, &item);
}

std::string PropertyText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const auto reply = Read(c, window, property, type, 8);
    if (!reply)
        return {};
    return std::string(reinterpret_cast<const char*>(ReplyData(*reply)),
                       std::min<std::size_t>(reply->value_len, ReplyDataBytes(*reply)));
}

void SetPropertyText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                     std::string_view text) noexcept
{
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, type, 8, Count(text.size()), text.data());
}

} // namespace forms::x11
