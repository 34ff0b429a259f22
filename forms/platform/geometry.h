#pragma once
// Points and rectangles of the screen and of windows, in pixels; right and bottom exclusive.
#include <cstdint>

namespace forms {

struct Point {
    std::int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct Extent {
    std::int32_t width = 0, height = 0;
    bool operator==(const Extent&) const = default;
};

// Columns left..right (inclusive) of one row.
struct Span {
    std::int32_t row, left, right;
};

} // namespace forms
