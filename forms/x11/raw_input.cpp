#include "raw_input.h"

#include "events.h"
#include "extension_request.h"

#include <cstdint>
#include <optional>

namespace forms::x11 {

namespace {

xcb_extension_t extension{"XInputExtension", 0};

// The wire protocol's numbers.
constexpr std::uint8_t SelectEventsRequest = 46, QueryVersionRequest = 47;
constexpr std::uint16_t AllMasterDevices = 1;
constexpr std::uint32_t RawMotion = 17, RawTouchBegin = 22, RawTouchUpdate = 23, RawTouchEnd = 24;
constexpr std::uint16_t WantedMajor = 2, WantedMinor = 2;  // touch events came with 2.2

struct QueryVersion {
    std::uint8_t major = 0, minor = QueryVersionRequest;
    std::uint16_t length = 2;  // in 4-byte units
    std::uint16_t wantedMajor = WantedMajor, wantedMinor = WantedMinor;
};
static_assert(sizeof(QueryVersion) == 8);

struct QueryVersionReply {
    std::uint8_t type, pad;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t major, minor;
    std::uint8_t rest[20];
};
static_assert(sizeof(QueryVersionReply) == 32);

// One mask of one 4-byte unit: the raw events' bits all lie below 32.
struct SelectEvents {
    std::uint8_t major = 0, minor = SelectEventsRequest;
    std::uint16_t length = 5;
    std::uint32_t window = 0;
    std::uint16_t masks = 1, pad = 0;
    std::uint16_t device = AllMasterDevices, maskLength = 1;
    std::uint8_t bits[4] = {};  // bit n of byte n / 8 for event type n
};
static_assert(sizeof(SelectEvents) == 20);

std::optional<RawInput> known;
std::uint8_t opcode = 0;  // the extension's, the one its events carry

void Set(std::uint8_t (&bits)[4], std::uint32_t type) noexcept
{
    bits[type / 8] = static_cast<std::uint8_t>(bits[type / 8] | 1u << (type % 8));
}

} // namespace

RawInput QueryRawInput(xcb_connection_t* c) noexcept
{
    if (known)
        return *known;
    RawInput found;
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, &extension);
    if (data && data->present) {
        QueryVersion request;
        const auto reply = WaitForReply<QueryVersionReply>(
            c, SendExtensionRequest(c, extension, QueryVersionRequest, &request, sizeof request, true));
        opcode = data->major_opcode;
        if (reply && reply->major >= 2) {
            found.present = true;
            found.touch = reply->major > 2 || reply->minor >= 2;
        }
    }
    known = found;
    return found;
}

void SelectRawInput(xcb_connection_t* c, xcb_window_t window, bool on) noexcept
{
    SelectEvents request;
    request.window = window;
    if (on) {
        Set(request.bits, RawMotion);
        if (QueryRawInput(c).touch)
            for (const std::uint32_t type : {RawTouchBegin, RawTouchUpdate, RawTouchEnd})
                Set(request.bits, type);
    }
    SendExtensionRequest(c, extension, SelectEventsRequest, &request, sizeof request, false);
}

bool IsRawInputEvent(const xcb_generic_event_t& event) noexcept
{
    if (EventType(event) != XCB_GE_GENERIC || !known || !known->present)
        return false;
    return reinterpret_cast<const xcb_ge_generic_event_t&>(event).extension == opcode;
}

} // namespace forms::x11
