#pragma once
// The picture and icon files the program carries, read into pixels without the system's help.
#include "forms/picture.h"

#include <cstdint>
#include <span>
#include <vector>

namespace forms::x11 {

struct DecodedBitmap {
    std::int32_t width = 0, height = 0;
    std::vector<Color> colors;  // rows top to bottom
};

// A .bmp file of 24 or 32 bits a pixel without compression, bottom-up or top-down; raises
// forms::Error for anything else.
DecodedBitmap DecodeBmp(std::span<const unsigned char> file);

struct DecodedIcon {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t> argb;  // rows top to bottom, 0xAARRGGBB, transparent where masked
};

// The images of a .ico file that are device-independent bitmaps of 1, 4, 8, 24 or 32 bits a
// pixel; those it cannot read (PNG, damaged) are left out.
std::vector<DecodedIcon> DecodeIcons(std::span<const unsigned char> file);

} // namespace forms::x11
