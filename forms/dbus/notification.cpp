#include "notification.h"
#include "session_bus.h"

#include <cstdint>

namespace forms::dbus {

namespace {

// The program is ending: a bus or a server that does not answer must not hold it.
constexpr std::uint64_t CallMicroseconds = 300'000;

} // namespace

bool Notify(const Notification& n) noexcept
{
    try {
        std::string failure;
        const SdBus* library = LoadSdBus(failure);
        if (!library)
            return false;
        const SdBus& sd = *library;
        sd_bus* bus = nullptr;
        if (sd.sd_bus_open_user(&bus) < 0)
            return false;
        sd.sd_bus_set_method_call_timeout(bus, CallMicroseconds);
        bool sent = false;
        if (Greeted(sd, bus, CallMicroseconds)) {
            sd_bus_error error{nullptr, nullptr, 0};
            sd_bus_message* reply = nullptr;
            // No actions and no hints; the server's own time on screen.
            sent = sd.sd_bus_call_method(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                         "org.freedesktop.Notifications", "Notify", &error, &reply, "susssasa{sv}i",
                                         n.appName.c_str(), std::uint32_t{0}, n.icon.c_str(), n.summary.c_str(),
                                         n.body.c_str(), 0, 0, std::int32_t{-1}) >= 0;
            sd.sd_bus_message_unref(reply);
            sd.sd_bus_error_free(&error);
        }
        // Nothing is left to send: the call was answered or given up.
        sd.sd_bus_close_unref(bus);
        return sent;
    } catch (...) {
        return false;
    }
}

} // namespace forms::dbus
