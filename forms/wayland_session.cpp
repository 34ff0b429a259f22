#include "wayland_session.h"

#include <cstring>

namespace forms {

std::optional<std::string_view> WaylandNotice(const char* waylandDisplay, const char* sessionType) noexcept
{
    const bool wayland = (waylandDisplay && *waylandDisplay) || (sessionType && std::strcmp(sessionType, "wayland") == 0);
    if (!wayland)
        return std::nullopt;
    return "a Wayland session: the eyes follow the pointer only while it is over an X window, and the "
           "compositor may keep the face from being dragged, from its stored place and from being cut to "
           "its outline; an X11 session gives the whole program";
}

} // namespace forms
