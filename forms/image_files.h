#pragma once
// The picture and icon files the program carries, read into pixels without the system's help.
#include "forms/platform/color.h"

#include <cstdint>
#include <span>
#include <vector>

namespace forms {

// The pixels of a .bmp file, read where the file holds them: the file outlives this.
class BitmapPixels {
public:
    std::int32_t Width() const noexcept { return width_; }
    std::int32_t Height() const noexcept { return height_; }
    // The colour at column x of row y, counted from the top; both inside the picture.
    Color At(std::int32_t x, std::int32_t y) const noexcept;

private:
    friend BitmapPixels ReadBmp(std::span<const unsigned char> file);

    const unsigned char* top_ = nullptr;  // the top row
    std::ptrdiff_t rowStep_ = 0;          // from a row to the one below it: negative bottom-up
    std::ptrdiff_t pixelBytes_ = 0;
    std::int32_t width_ = 0, height_ = 0;
};

// A .bmp file of 24 or 32 bits a pixel without compression, bottom-up or top-down; raises
// forms::Error for anything else.
BitmapPixels ReadBmp(std::span<const unsigned char> file);

struct DecodedIcon {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint32_t> argb;  // rows top to bottom, 0xAARRGGBB, transparent where masked
};

// The images of a .ico file that are device-independent bitmaps of 1, 4, 8, 24 or 32 bits a
// pixel; those it cannot read (PNG, damaged) are left out.
std::vector<DecodedIcon> DecodeIcons(std::span<const unsigned char> file);

} // namespace forms
