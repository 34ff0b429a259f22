#include "session_bus.h"

#include <chrono>

namespace forms::dbus {

bool Greeted(const SdBus& sd, sd_bus* bus, std::uint64_t microseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    for (;;) {
        if (sd.sd_bus_is_ready(bus) > 0)
            return true;
        if (sd.sd_bus_process(bus, nullptr) < 0)
            return false;
        if (sd.sd_bus_is_ready(bus) > 0)
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || sd.sd_bus_wait(bus, static_cast<std::uint64_t>(left.count())) < 0)
            return false;
    }
}

} // namespace forms::dbus
