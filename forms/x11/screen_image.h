#pragma once
// Colours as the screen holds them, and client-side images in that form for XPutImage.
#include "forms/picture.h"
#include "xlib.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace forms::x11 {

// A TrueColor visual's pixel layout, from its channel masks.
class PixelFormat {
public:
    PixelFormat() noexcept = default;
    explicit PixelFormat(const Visual& visual) noexcept;
    unsigned long Pixel(Color color) const noexcept;
    Color ColorOf(unsigned long pixel) const noexcept;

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
    // Inside the image.
    void SetPixel(std::int32_t x, std::int32_t y, Color color) noexcept;
    // Sends the rectangle to the same place of the drawable, or to (toX, toY); does not flush.
    void Put(Display* display, Drawable target, GC gc, std::int32_t x, std::int32_t y, std::int32_t width,
             std::int32_t height) const noexcept;
    void Put(Display* display, Drawable target, GC gc, std::int32_t x, std::int32_t y, std::int32_t width,
             std::int32_t height, std::int32_t toX, std::int32_t toY) const noexcept;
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

// A picture the server keeps for the client, which then needs no copy of its own.
class ServerPicture {
public:
    ServerPicture() noexcept = default;
    ~ServerPicture();
    ServerPicture(const ServerPicture&) = delete;
    ServerPicture& operator=(const ServerPicture&) = delete;

    // width x height pixels for drawables like `screen`, their colours from `colorAt(x, y)`;
    // none when either is 0. Raises forms::Error when the screen is not TrueColor.
    template <class ColorAt>
    void Reset(Display* display, Drawable screen, GC gc, std::int32_t width, std::int32_t height, ColorAt colorAt);
    // Copies the rectangle to the same place of the drawable; does not flush.
    void Copy(Drawable target, GC gc, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height) const noexcept;

private:
    void Release() noexcept;

    Display* display_ = nullptr;
    Pixmap pixmap_ = None;
};

template <class ColorAt>
void ServerPicture::Reset(Display* display, Drawable screen, GC gc, std::int32_t width, std::int32_t height,
                          ColorAt colorAt)
{
    Release();
    if (width <= 0 || height <= 0)
        return;
    // Sent a strip at a time: a whole image here would cost the memory the server's copy saves.
    constexpr std::int32_t StripRows = 16;
    ScreenImage strip;
    strip.Reset(display, width, StripRows);
    display_ = display;
    pixmap_ = XCreatePixmap(display, screen, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
    for (std::int32_t top = 0; top < height; top += StripRows) {
        const std::int32_t rows = std::min(StripRows, height - top);
        for (std::int32_t y = 0; y < rows; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                strip.SetPixel(x, y, colorAt(x, top + y));
        strip.Put(display, pixmap_, gc, 0, 0, width, rows, 0, top);
    }
}

} // namespace forms::x11
