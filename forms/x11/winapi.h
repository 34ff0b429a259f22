#pragma once
// The few Windows API types that the program uses, for systems without Windows.
#include <cstdint>

using LONG = std::int32_t;

struct POINT {
    LONG x, y;
};

struct RECT {
    LONG left, top, right, bottom;
};
