#pragma once
// Requests of an extension that the backend builds itself, where the extension's own library
// would cost more memory than the few requests it is used for.
#include "protocol.h"

#include <xcb/xcbext.h>

#include <cstddef>
#include <cstdint>

namespace forms::x11 {

// Sends the request, a whole number of 4-byte units whose first four bytes libxcb fills in (the
// extension's number, `minor` and the length); its sequence number, 0 when it could not go.
// With a reply, an error comes with the reply; without, as an event.
std::uint64_t SendExtensionRequest(xcb_connection_t* connection, xcb_extension_t& extension, std::uint8_t minor,
                                   void* request, std::size_t size, bool hasReply) noexcept;

// The reply to a request sent so; none when it failed.
template <class Reply>
Owned<Reply> WaitForReply(xcb_connection_t* connection, std::uint64_t sequence) noexcept
{
    if (sequence == 0)
        return nullptr;
    xcb_generic_error_t* error = nullptr;
    Owned<Reply> reply(static_cast<Reply*>(xcb_wait_for_reply64(connection, sequence, &error)));
    std::free(error);
    return reply;
}

} // namespace forms::x11
