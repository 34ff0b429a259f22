#include "sd_bus_library.h"

#include <dlfcn.h>

namespace forms::dbus {

namespace {

constexpr char Library[] = "libsystemd.so.0";

bool Load(SdBus& functions, std::string& failure) noexcept
{
    void* library = dlopen(Library, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        failure = std::string("cannot load ") + Library + ": " + (reason ? reason : "not found");
        return false;
    }
    const char* missing = nullptr;
#define FORMS_SD_BUS_LOOK_UP(name)                                               \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    if (!functions.name && !missing)                                             \
        missing = #name;
    FORMS_SD_BUS_FUNCTIONS(FORMS_SD_BUS_LOOK_UP)
#undef FORMS_SD_BUS_LOOK_UP
    if (missing)
        failure = std::string(Library) + " has no " + missing;
    // Kept loaded: what it made lives on in the process until its end.
    return !missing;
}

} // namespace

const SdBus* LoadSdBus(std::string& failure) noexcept
{
    static SdBus functions;
    static std::string reason;
    static const bool loaded = [] {
        try {
            return Load(functions, reason);
        } catch (...) {
            return false;
        }
    }();
    if (!loaded)
        failure = reason.empty() ? std::string("cannot load ") + Library : reason;
    return loaded ? &functions : nullptr;
}

} // namespace forms::dbus
