#pragma once
// A desktop notification (org.freedesktop.Notifications) on the session bus, for a user who has
// no terminal to read stderr on. Knows nothing of X.
#include <string>

namespace forms::dbus {

struct Notification {
    std::string appName;
    std::string icon;  // a theme's icon name; empty for none
    std::string summary;
    std::string body;
};

// Sent and answered within 300 ms a step, or not at all: false when there is no session bus, no
// notification server, or an answer too late.
bool Notify(const Notification& n) noexcept;

} // namespace forms::dbus
