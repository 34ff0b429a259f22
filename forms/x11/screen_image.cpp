#include "screen_image.h"

#include "forms/errors.h"

#include <bit>
#include <cstring>

namespace forms::x11 {

namespace {

// An 8-bit channel value scaled to the mask's width and moved to its place.
unsigned long Channel(std::uint32_t value, unsigned long mask) noexcept
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8)
                                           : static_cast<unsigned long>(value >> (8 - bits));
    return (scaled << shift) & mask;
}

// The channel's value in the pixel, scaled back to 8 bits.
std::uint32_t Unchannel(unsigned long pixel, unsigned long mask) noexcept
{
    if (mask == 0)
        return 0;
    const int bits = std::popcount(mask);
    const unsigned long value = (pixel & mask) >> std::countr_zero(mask);
    if (bits >= 8)
        return static_cast<std::uint32_t>(value >> (bits - 8));
    // Scaled, so that a full channel reads back as 255.
    const unsigned long full = (1ul << bits) - 1;
    return static_cast<std::uint32_t>((value * 255 + full / 2) / full);
}

} // namespace

Color PixelFormat::ColorOf(unsigned long pixel) const noexcept
{
    return Unchannel(pixel, red_) | Unchannel(pixel, green_) << 8 | Unchannel(pixel, blue_) << 16;
}

PixelFormat::PixelFormat(const Visual& visual) noexcept
    : red_(visual.red_mask), green_(visual.green_mask), blue_(visual.blue_mask)
{
}

unsigned long PixelFormat::Pixel(Color color) const noexcept
{
    return Channel(color & 0xFFu, red_) | Channel((color >> 8) & 0xFFu, green_) | Channel((color >> 16) & 0xFFu, blue_);
}

PixelFormat ScreenFormat(Display* display)
{
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    if (!visual || visual->c_class != TrueColor)
        throw Error("the screen shows no true colours");
    return PixelFormat(*visual);
}

ScreenImage::~ScreenImage()
{
    Release();
}

void ScreenImage::Release() noexcept
{
    if (image_) {
        image_->data = nullptr;  // ours, not Xlib's to free
        XDestroyImage(image_);
        image_ = nullptr;
    }
    data_.clear();
}

void ScreenImage::Reset(Display* display, std::int32_t width, std::int32_t height)
{
    Release();
    format_ = ScreenFormat(display);
    if (width <= 0 || height <= 0)
        return;
    const int screen = DefaultScreen(display);
    image_ = XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                          ZPixmap, 0, nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!image_)
        throw Error("cannot create an image of the screen's kind");
    data_.assign(static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height), 0);
    image_->data = data_.data();
    const int hostOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    direct_ = image_->bits_per_pixel == 32 && image_->byte_order == hostOrder;
}

void ScreenImage::Store(const std::vector<Color>& colors, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height) noexcept
{
    if (!image_)
        return;
    const auto stride = static_cast<std::size_t>(image_->width);
    for (std::int32_t row = y; row < y + height; ++row)
        for (std::int32_t column = x; column < x + width; ++column)
            SetPixel(column, row, colors[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column)]);
}

void ScreenImage::SetPixel(std::int32_t x, std::int32_t y, Color color) noexcept
{
    const unsigned long pixel = format_.Pixel(color);
    if (direct_) {
        const auto value = static_cast<std::uint32_t>(pixel);
        std::memcpy(image_->data + static_cast<std::ptrdiff_t>(y) * image_->bytes_per_line +
                        static_cast<std::ptrdiff_t>(x) * 4,
                    &value, sizeof value);
    } else {
        XPutPixel(image_, x, y, pixel);
    }
}

void ScreenImage::Put(Display* display, Drawable target, GC gc, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height) const noexcept
{
    Put(display, target, gc, x, y, width, height, x, y);
}

void ScreenImage::Put(Display* display, Drawable target, GC gc, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height, std::int32_t toX, std::int32_t toY) const noexcept
{
    if (image_ && width > 0 && height > 0)
        XPutImage(display, target, gc, image_, x, y, toX, toY, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
}

ServerPicture::~ServerPicture()
{
    Release();
}

void ServerPicture::Release() noexcept
{
    if (pixmap_ != None)
        XFreePixmap(display_, pixmap_);
    pixmap_ = None;
    display_ = nullptr;
}

void ServerPicture::Copy(Drawable target, GC gc, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height) const noexcept
{
    if (pixmap_ != None && width > 0 && height > 0)
        XCopyArea(display_, pixmap_, target, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), x, y);
}

} // namespace forms::x11
