#pragma once
// A picture as the system holds it, behind forms::Picture.
#include "forms/platform/color.h"

#include <cstdint>
#include <memory>
#include <span>

namespace forms::platform {

class Image {
public:
    Image(std::int32_t width, std::int32_t height) noexcept : width_(width), height_(height) {}
    virtual ~Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The system's handle of the picture, never 0.
    virtual std::uint32_t Handle() const noexcept = 0;
    std::int32_t Width() const noexcept { return width_; }
    std::int32_t Height() const noexcept { return height_; }

private:
    std::int32_t width_, height_;
};

// A bitmap resource of the executable; null when there is none of that name. Raises
// forms::Error when it cannot be read.
std::unique_ptr<Image> LoadBitmapResource(const wchar_t* name);
// Rows top to bottom, `width` colours each; both sides at least 1 and the colours exactly fill
// them (the caller has checked). Raises forms::Error when the system cannot hold it.
std::unique_ptr<Image> ImageFromPixels(std::int32_t width, std::int32_t height, std::span<const Color> colors);

} // namespace forms::platform
