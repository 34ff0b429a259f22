#include "randr.h"

#include "extension_request.h"

#include <cstring>

namespace forms::x11 {

namespace {

xcb_extension_t extension{"RANDR", 0};

// The wire protocol's numbers.
constexpr std::uint8_t QueryVersionRequest = 0, SelectInputRequest = 4, GetMonitorsRequest = 42;
constexpr std::uint16_t ScreenChangeMask = 1, CrtcChangeMask = 2, OutputChangeMask = 4;

struct QueryVersion {
    std::uint8_t major = 0, minor = QueryVersionRequest;
    std::uint16_t length = 3;
    std::uint32_t wantedMajor = 1, wantedMinor = 5;
};
static_assert(sizeof(QueryVersion) == 12);

struct QueryVersionReply {
    std::uint8_t type, pad;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t major, minor;
    std::uint8_t rest[16];
};
static_assert(sizeof(QueryVersionReply) == 32);

struct SelectInput {
    std::uint8_t major = 0, minor = SelectInputRequest;
    std::uint16_t length = 3;
    std::uint32_t window = 0;
    std::uint16_t enable = 0, pad = 0;
};
static_assert(sizeof(SelectInput) == 12);

struct GetMonitors {
    std::uint8_t major = 0, minor = GetMonitorsRequest;
    std::uint16_t length = 3;
    std::uint32_t window = 0;
    std::uint8_t active = 1, pad[3] = {};
};
static_assert(sizeof(GetMonitors) == 12);

struct GetMonitorsReply {
    std::uint8_t type, pad;
    std::uint16_t sequence;
    std::uint32_t length;  // of what follows, in 4-byte units
    std::uint32_t timestamp, monitors, outputs;
    std::uint8_t rest[12];
};
static_assert(sizeof(GetMonitorsReply) == 32);

// Each monitor in the reply: these, then its outputs, 4 bytes each.
struct MonitorInfo {
    std::uint32_t name;
    std::uint8_t primary, automatic;
    std::uint16_t outputs;
    std::int16_t x, y;
    std::uint16_t width, height;
    std::uint32_t widthMillimetres, heightMillimetres;
};
static_assert(sizeof(MonitorInfo) == 24);

} // namespace

void PrefetchRandr(xcb_connection_t* c) noexcept
{
    xcb_prefetch_extension_data(c, &extension);
}

RandrInfo QueryRandr(xcb_connection_t* c) noexcept
{
    RandrInfo info;
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, &extension);
    if (!data || !data->present)
        return info;
    QueryVersion request;
    const auto reply = WaitForReply<QueryVersionReply>(
        c, SendExtensionRequest(c, extension, QueryVersionRequest, &request, sizeof request, true));
    info.monitors = reply && (reply->major > 1 || (reply->major == 1 && reply->minor >= 5));
    info.firstEvent = data->first_event;
    return info;
}

void SelectRandrChanges(xcb_connection_t* c, xcb_window_t window) noexcept
{
    SelectInput request;
    request.window = window;
    request.enable = ScreenChangeMask | CrtcChangeMask | OutputChangeMask;
    SendExtensionRequest(c, extension, SelectInputRequest, &request, sizeof request, false);
}

std::vector<RandrMonitor> RandrMonitors(xcb_connection_t* c, xcb_window_t window)
{
    GetMonitors request;
    request.window = window;
    const auto reply =
        WaitForReply<GetMonitorsReply>(c, SendExtensionRequest(c, extension, GetMonitorsRequest, &request, sizeof request, true));
    if (!reply)
        return {};
    return ParseMonitors(ReplyData(*reply), ReplyDataBytes(*reply), reply->monitors);
}

std::vector<RandrMonitor> ParseMonitors(const std::uint8_t* body, std::size_t bytes, std::uint32_t count)
{
    std::vector<RandrMonitor> monitors;
    for (std::uint32_t i = 0; i < count && bytes >= sizeof(MonitorInfo); ++i) {
        MonitorInfo info;
        std::memcpy(&info, body, sizeof info);
        const std::size_t size = sizeof info + std::size_t{info.outputs} * 4;
        if (size > bytes)
            break;
        body += size;
        bytes -= size;
        monitors.push_back({RECT{info.x, info.y, info.x + info.width, info.y + info.height}, info.primary != 0});
    }
    return monitors;
}

} // namespace forms::x11
