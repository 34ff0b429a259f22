#pragma once
#include <optional>
#include <string_view>

namespace forms {

// What to tell the user at start when the session is a Wayland one, where the program runs
// through XWayland and the compositor, not an X window manager, has the last word; nothing in an
// X11 session. Takes $WAYLAND_DISPLAY and $XDG_SESSION_TYPE, either of them null when unset.
std::optional<std::string_view> WaylandNotice(const char* waylandDisplay, const char* sessionType) noexcept;

} // namespace forms
