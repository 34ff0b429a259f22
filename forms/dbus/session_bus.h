#pragma once
// What every use of the session bus shares.
#include "sd_bus_library.h"

#include <cstdint>

namespace forms::dbus {

// Whether the bus has greeted the program within so many microseconds: one that takes the
// connection and never answers would hold the first call for sd-bus's own 25 s.
bool Greeted(const SdBus& sd, sd_bus* bus, std::uint64_t microseconds);

} // namespace forms::dbus
