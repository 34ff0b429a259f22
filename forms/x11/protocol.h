#pragma once
// The X protocol through libxcb, with the Shape extension, for the backend's own sources only;
// and one owner for what libxcb hands over to be freed.
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace forms::x11 {

struct FreeWithC {
    void operator()(void* p) const noexcept { std::free(p); }
};
// A reply, an error or an event, as libxcb allocates them.
template <class T>
using Owned = std::unique_ptr<T, FreeWithC>;

// The reply to a request whose cookie is given; none when the request failed, its error
// dropped, as the program needs only to know that it failed. libxcb's wait for each kind of
// reply is this one wait: the program binds one function, not one for each.
template <class T, class Cookie>
Owned<T> Answer(xcb_connection_t* connection, Cookie cookie) noexcept
{
    xcb_generic_error_t* error = nullptr;
    Owned<T> reply(static_cast<T*>(xcb_wait_for_reply(connection, cookie.sequence, &error)));
    std::free(error);
    return reply;
}

// What follows a reply's fixed 32 bytes, and how many bytes of it the reply's length counts;
// read here rather than through an accessor of libxcb's for each kind of reply.
template <class T>
const std::uint8_t* ReplyData(const T& reply) noexcept
{
    static_assert(sizeof(T) == 32);
    return reinterpret_cast<const std::uint8_t*>(&reply) + sizeof(T);
}

template <class T>
std::size_t ReplyDataBytes(const T& reply) noexcept
{
    return static_cast<std::size_t>(reply.length) * 4;
}

} // namespace forms::x11
