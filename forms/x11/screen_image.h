#pragma once
// Colours as the screen holds them, and client-side images in that form for XPutImage.
#include "forms/picture.h"
#include "xlib.h"

#include <cstdint>
#include <vector>

namespace forms::x11 {

// A TrueColor visual's pixel layout, from its channel masks.
class PixelFormat {
public:
    PixelFormat() noexcept = default;
    explicit PixelFormat(const Visual& visual) noexcept;
    unsigned long Pixel(Color color) const noexcept;

private:
    unsigned long red_ = 0xFF0000, green_ = 0xFF00, blue_ = 0xFF;
};

// An image of the default visual, its pixels held by this object.
class ScreenImage {
public:
    ScreenImage() noexcept = default;
    ~ScreenImage();
    ScreenImage(const ScreenImage&) = delete;
    ScreenImage& operator=(const ScreenImage&) = delete;

    // width x height pixels of undefined colour; none when either is 0. Raises forms::Error
    // when the screen is not TrueColor.
    void Reset(Display* display, std::int32_t width, std::int32_t height);
    // The rectangle's colours from `colors`, rows of the image's width, as the screen shows them.
    void Store(const std::vector<Color>& colors, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height) noexcept;
    // Sends the rectangle to the drawable; does not flush.
    void Put(Display* display, Drawable target, GC gc, std::int32_t x, std::int32_t y, std::int32_t width,
             std::int32_t height) const noexcept;
    const PixelFormat& Format() const noexcept { return format_; }
    bool Empty() const noexcept { return image_ == nullptr; }

private:
    void Release() noexcept;

    XImage* image_ = nullptr;
    std::vector<char> data_;
    PixelFormat format_;
    bool direct_ = false;  // 32-bit pixels in this machine's byte order: written without Xlib
};

// The default visual's layout; raises forms::Error when it is not TrueColor.
PixelFormat ScreenFormat(Display* display);

} // namespace forms::x11
