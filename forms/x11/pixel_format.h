#pragma once
// Colours as a TrueColor screen holds them. Each 8-bit channel is scaled to its mask's width and
// moved to its place, both worked out once from the mask: a picture goes up a pixel at a time.
#include "forms/picture.h"

#include <bit>
#include <cstdint>

namespace forms::x11 {

class PixelFormat {
public:
    PixelFormat() noexcept : PixelFormat(0xFF0000, 0xFF00, 0xFF) {}
    PixelFormat(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask) noexcept
        : red_(redMask), green_(greenMask), blue_(blueMask)
    {
    }

    std::uint32_t Pixel(Color color) const noexcept
    {
        return red_.Place(color & 0xFFu) | green_.Place((color >> 8) & 0xFFu) | blue_.Place((color >> 16) & 0xFFu);
    }
    Color ColorOf(std::uint32_t pixel) const noexcept
    {
        return red_.Value(pixel) | green_.Value(pixel) << 8 | blue_.Value(pixel) << 16;
    }

private:
    class Channel {
    public:
        explicit Channel(std::uint32_t mask) noexcept
            : mask_(mask), shift_(mask ? std::countr_zero(mask) : 0), bits_(std::popcount(mask))
        {
        }
        std::uint32_t Place(std::uint32_t value) const noexcept
        {
            const std::uint32_t scaled = bits_ >= 8 ? value << (bits_ - 8) : value >> (8 - bits_);
            return (scaled << shift_) & mask_;
        }
        // Scaled back to 8 bits, so that a full channel of any width reads 255.
        std::uint32_t Value(std::uint32_t pixel) const noexcept
        {
            if (bits_ == 0)
                return 0;
            const std::uint32_t value = (pixel & mask_) >> shift_;
            if (bits_ >= 8)
                return value >> (bits_ - 8);
            const std::uint32_t full = (1u << bits_) - 1;
            return (value * 255 + full / 2) / full;
        }

    private:
        std::uint32_t mask_;
        int shift_, bits_;
    };
    Channel red_, green_, blue_;
};

} // namespace forms::x11
