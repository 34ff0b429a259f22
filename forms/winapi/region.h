#pragma once
// What a region handle points to, shared by the region functions and the window functions.
#include "forms/region.h"
#include "winapi.h"

struct HRGN__ {
    forms::RegionRects rects;
};
