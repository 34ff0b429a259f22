#pragma once
// Regions kept the way Windows keeps them: rectangles in bands that share top and bottom, bands
// sorted by top, each band's rectangles sorted by left with gaps between them, and a band merged
// into the one above it when it touches it and has the same spans. So one area always has one
// list of rectangles, and a region's kind (one rectangle or more) is the one Windows answers.
#include "forms/platform/geometry.h"

#include <vector>

namespace forms {

using RegionRects = std::vector<Rect>;

// `region` becomes its union with `other`. False when memory ran out; `region` is then as it was.
bool Unite(RegionRects& region, const RegionRects& other) noexcept;

// Whether the pixel at (x, y) lies in the region.
bool Contains(const RegionRects& region, std::int32_t x, std::int32_t y) noexcept;

} // namespace forms
