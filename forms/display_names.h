#pragma once
#include <string>
#include <string_view>

namespace forms {

// What tells one X server from another in an X display name ("host:number.screen"): the host
// and the number, not the screen; "unix" and no host alike mean this machine's local server.
// Bytes that a file name should not hold come as %XX, so the result can be part of one.
std::string DisplayKey(std::string_view displayName);

} // namespace forms
