#pragma once
// Pictures on the X server: colours as a TrueColor screen holds them, images in the server's
// layout for PutImage, pictures the server keeps, and the program's pictures in memory.
#include "forms/image_files.h"
#include "forms/platform/image.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace forms::x11 {

// Each 8-bit channel is scaled to its mask's width and moved to its place, both worked out once
// from the mask: a picture goes up a pixel at a time. Where the pixels have alpha, every colour
// is opaque.
class PixelFormat {
public:
    PixelFormat() noexcept : PixelFormat(0xFF0000, 0xFF00, 0xFF) {}
    PixelFormat(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask,
                std::uint32_t alphaMask = 0) noexcept
        : red_(redMask), green_(greenMask), blue_(blueMask), opaque_(alphaMask)
    {
    }

    std::uint32_t Pixel(Color color) const noexcept
    {
        return red_.Place(color & 0xFFu) | green_.Place((color >> 8) & 0xFFu) | blue_.Place((color >> 16) & 0xFFu) |
               opaque_;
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
    std::uint32_t opaque_;
};



// How the server lays out images of the screen's depth in ZPixmap form.
struct ImageLayout {
    std::uint8_t depth = 24;
    std::int32_t bitsPerPixel = 32, scanlinePad = 32;
    bool mostSignificantFirst = false;  // the server's byte order in a pixel

    std::size_t RowBytes(std::int32_t width) const noexcept;
    std::uint32_t Read(const std::uint8_t* row, std::int32_t x) const noexcept;
    void Write(std::uint8_t* row, std::int32_t x, std::uint32_t pixel) const noexcept;
};

// The visual that the forms' windows are made with, and so their pictures and images too.
struct WindowVisual {
    xcb_visualid_t id = XCB_COPY_FROM_PARENT;
    PixelFormat format;
    ImageLayout layout;  // its depth the windows'

    // One of its own, with an alpha channel: what is not drawn is transparent (pixel 0).
    bool Alpha() const noexcept { return id != XCB_COPY_FROM_PARENT; }
};

// Chosen once, at the first need, by one rule: the root's visual; where the server composites, a
// 32-bit one with alpha should it have one, since some compositors show what lies outside a
// window's shape. Raises forms::Error when the root's visual is not TrueColor or its pixels are
// not whole bytes.
const WindowVisual& FormVisual();

// The pixels of a drawable of the windows' depth as colours, rows top to bottom; empty when they
// cannot be read.
std::vector<Color> ReadPixels(xcb_connection_t* connection, xcb_drawable_t drawable, std::int32_t width,
                              std::int32_t height);

// An image of the default visual, its pixels held by this object.
class ScreenImage {
public:
    // width x height pixels of undefined colour; none, and nothing held, when either is 0.
    // Raises forms::Error when the screen is not TrueColor.
    void Reset(std::int32_t width, std::int32_t height);
    // The rectangle's colours from `colors`, rows of the image's width, as the screen shows them.
    void Store(const std::vector<Color>& colors, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height) noexcept;
    // Inside the image.
    void SetPixel(std::int32_t x, std::int32_t y, Color color) noexcept;
    // Sends the rectangle to the same place of the drawable, or to (toX, toY), in as many
    // requests as the server's largest request needs; does not flush.
    void Put(xcb_connection_t* connection, xcb_drawable_t target, xcb_gcontext_t gc, std::int32_t x, std::int32_t y,
             std::int32_t width, std::int32_t height) const;
    void Put(xcb_connection_t* connection, xcb_drawable_t target, xcb_gcontext_t gc, std::int32_t x, std::int32_t y,
             std::int32_t width, std::int32_t height, std::int32_t toX, std::int32_t toY) const;
    bool Empty() const noexcept { return width_ == 0; }

private:
    std::int32_t width_ = 0, height_ = 0;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> data_;
    mutable std::vector<std::uint8_t> part_;  // the rows of a narrower rectangle, on their way
    PixelFormat format_;
    ImageLayout layout_;
    bool direct_ = false;  // 32-bit pixels in this machine's byte order: copied whole
};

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
    void Reset(xcb_connection_t* connection, xcb_drawable_t screen, xcb_gcontext_t gc, std::int32_t width,
               std::int32_t height, ColorAt colorAt);
    // Copies the rectangle to the same place of the drawable; does not flush.
    void Copy(xcb_drawable_t target, xcb_gcontext_t gc, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height) const noexcept;

private:
    void Release() noexcept;
    void Make(xcb_connection_t* connection, xcb_drawable_t screen, std::int32_t width, std::int32_t height);

    xcb_connection_t* connection_ = nullptr;
    xcb_pixmap_t pixmap_ = XCB_PIXMAP_NONE;
};

template <class ColorAt>
void ServerPicture::Reset(xcb_connection_t* connection, xcb_drawable_t screen, xcb_gcontext_t gc, std::int32_t width,
                          std::int32_t height, ColorAt colorAt)
{
    Release();
    if (width <= 0 || height <= 0)
        return;
    // Sent a strip at a time: a whole image here would cost the memory the server's copy saves.
    constexpr std::int32_t StripRows = 16;
    ScreenImage strip;
    strip.Reset(width, StripRows);
    Make(connection, screen, width, height);
    for (std::int32_t top = 0; top < height; top += StripRows) {
        const std::int32_t rows = std::min(StripRows, height - top);
        for (std::int32_t y = 0; y < rows; ++y)
            for (std::int32_t x = 0; x < width; ++x)
                strip.SetPixel(x, y, colorAt(x, top + y));
        strip.Put(connection, pixmap_, gc, 0, 0, width, rows, 0, top);
    }
}


// A picture of the program's, held in memory: its pixels, or where the program holds a
// resource's. Its handle is only a name, new for every picture.
class MemoryImage final : public platform::Image {
public:
    MemoryImage(std::int32_t width, std::int32_t height, std::vector<Color> colors, BitmapPixels resource) noexcept;
    std::uint32_t Handle() const noexcept override { return handle_; }
    // Inside the picture.
    Color At(std::int32_t x, std::int32_t y) const noexcept
    {
        if (colors_.empty())
            return resource_.At(x, y);
        return colors_[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width()) + static_cast<std::size_t>(x)];
    }

private:
    std::vector<Color> colors_;  // rows top to bottom
    BitmapPixels resource_;
    std::uint32_t handle_;
};

} // namespace forms::x11
