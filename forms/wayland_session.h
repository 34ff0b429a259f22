#pragma once
#include <optional>
#include <string_view>

namespace forms {

// Whether $WAYLAND_DISPLAY and $XDG_SESSION_TYPE (either null when unset) say that the session
// is a Wayland one, where the program runs through XWayland.
bool WaylandSession(const char* waylandDisplay, const char* sessionType) noexcept;

// Where the pointer comes from in a Wayland session: XWayland alone sees it only over X windows.
enum class PointerSource {
    XWaylandOnly,        // no desktop that gives it, or it could not be had
    KWinScript,          // the program's script runs in KWin
    ShellExtension,      // GNOME Shell with the program's extension enabled
    ShellExtensionOff,   // GNOME Shell with the extension installed, not enabled
    ShellNoExtension,    // GNOME Shell without the extension
};

// The GNOME Shell extension's identity, as installed with the package.
inline constexpr std::string_view ShellExtensionUuid = "glimmerkin@tarvell.net";

// What to tell the user at start when the session is a Wayland one and the compositor keeps the
// pointer from the program: what does not work and how to get it. Nothing where it gives it, as
// in an X11 session.
std::optional<std::string_view> WaylandNotice(const char* waylandDisplay, const char* sessionType,
                                              PointerSource source = PointerSource::XWaylandOnly) noexcept;

} // namespace forms
