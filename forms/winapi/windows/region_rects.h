#pragma once
// A region of the system as the forms' windows take their shapes.
#include "forms/platform/geometry.h"

#include <windows.h>

#include <vector>

namespace forms::winapi {

std::vector<Rect> RegionRects(HRGN region);

} // namespace forms::winapi
