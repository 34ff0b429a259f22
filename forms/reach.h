#pragma once
#include "winapi.h"

namespace forms {

// Moves a window's rectangle into the area so that all of it shows; one larger than the area
// keeps its top-left corner in it.
RECT IntoArea(RECT window, RECT area) noexcept;

} // namespace forms
