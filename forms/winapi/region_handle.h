#pragma once
// What a region handle points to, shared by the region functions and the window functions.
#include "forms/region_bands.h"
#include "winapi.h"

struct HRGN__ {
    forms::RegionRects rects;
};

// What CombineRgn and GetWindowRgn answer for the region.
inline int RegionKind(const forms::RegionRects& rects) noexcept
{
    return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
