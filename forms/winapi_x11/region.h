#pragma once
// What a region handle points to, shared by the region functions and SetWindowRgn.
#include "winapi.h"

#include <vector>

struct HRGN__ {
    // Disjoint rectangles, right and bottom exclusive, sorted by top then left.
    std::vector<RECT> rects;
};
