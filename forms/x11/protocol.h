#pragma once
// The X protocol through libxcb, with the Shape extension, for the backend's own sources only;
// and one owner for what libxcb hands over to be freed.
#include <xcb/shape.h>
#include <xcb/xcb.h>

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
// dropped, as the program needs only to know that it failed.
template <class T, class Cookie, class Wait>
Owned<T> Answer(xcb_connection_t* connection, Cookie cookie, Wait wait) noexcept
{
    xcb_generic_error_t* error = nullptr;
    Owned<T> reply(wait(connection, cookie, &error));
    std::free(error);
    return reply;
}

} // namespace forms::x11
