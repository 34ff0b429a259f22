#include "extension_request.h"

#include <sys/uio.h>

namespace forms::x11 {

std::uint64_t SendExtensionRequest(xcb_connection_t* c, xcb_extension_t& extension, std::uint8_t minor, void* request,
                                   std::size_t size, bool hasReply) noexcept
{
    // libxcb uses the two entries before the request's own.
    iovec parts[3] = {{}, {}, {request, size}};
    const xcb_protocol_request_t shape{1, &extension, minor, static_cast<std::uint8_t>(hasReply ? 0 : 1)};
    return xcb_send_request64(c, hasReply ? XCB_REQUEST_CHECKED : 0, parts + 2, &shape);
}

} // namespace forms::x11
