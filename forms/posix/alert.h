#pragma once
// What each Linux backend does to show an alert on screen, once stderr has said it.
#include <string_view>

namespace forms::posix {

void ShowAlert(std::string_view line) noexcept;

} // namespace forms::posix
