#include "wayland_session.h"

#include <cstring>

namespace forms {

bool WaylandSession(const char* waylandDisplay, const char* sessionType) noexcept
{
    return (waylandDisplay && *waylandDisplay) || (sessionType && std::strcmp(sessionType, "wayland") == 0);
}

std::optional<std::string_view> WaylandNotice(const char* waylandDisplay, const char* sessionType,
                                              PointerSource source) noexcept
{
    if (!WaylandSession(waylandDisplay, sessionType))
        return std::nullopt;
    switch (source) {
    case PointerSource::KWinScript:
    case PointerSource::ShellExtension:
        return std::nullopt;  // the whole program, as in an X11 session
    case PointerSource::ShellExtensionOff:
        return "a Wayland session: the eyes follow the pointer only while it is over an X window until the "
               "program's GNOME Shell extension is enabled (gnome-extensions enable glimmerkin@tarvell.net); "
               "an X11 session gives the whole program";
    case PointerSource::ShellNoExtension:
        return "a Wayland session: the eyes follow the pointer only while it is over an X window without the "
               "program's GNOME Shell extension, which the Debian package installs; an X11 session gives the "
               "whole program";
    case PointerSource::XWaylandOnly:
        break;
    }
    return "a Wayland session: the eyes follow the pointer only while it is over an X window, as this compositor "
           "tells no program where it is elsewhere; under KDE Plasma and GNOME Shell they follow it everywhere, "
           "and an X11 session gives the whole program";
}

} // namespace forms
