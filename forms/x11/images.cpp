/*
 * Turns the program's colours into the pixel bytes the X server expects and back, and holds
 * pictures in memory and on the server. One visual is chosen on first use and kept in State();
 * reading, memory images and pixmaps take their depth and byte order from it, so they agree with
 * one another. A ScreenImage is given a size by Reset, filled by Store or SetPixel and sent by
 * Put, while a ServerPicture copies nothing until Make has run. The platform functions at the end
 * wrap a bitmap resource or a list of colours in a MemoryImage.
 */
#include "images.h"

#include "backend.h"
#include "forms/errors.h"
#include "forms/posix/resources.h"

#include <bit>
#include <cstring>
#include <optional>

namespace forms::x11 {


namespace {

// The screen's first visual that `accepts` (depth, visual).
template <class Accepts>
const xcb_visualtype_t* FirstVisual(const xcb_screen_t& screen, Accepts accepts)
{
    // The server's own order decides between several matches. The result points into the
    // connection's setup data, so it must not be freed or used after disconnecting.
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals))
            if (accepts(depths.data->depth, *visuals.data))
                return visuals.data;
    return nullptr;
}

// 8 bits for each colour and 8 for alpha.
const xcb_visualtype_t* AlphaVisual(const xcb_screen_t& screen)
{
    return FirstVisual(screen, [](std::uint8_t depth, const xcb_visualtype_t& v) {
        // Three masks of 8 bits that together cover 24 cannot overlap, which leaves exactly 8 of
        // the 32 bits for alpha. A visual with 10 bits a colour fails here.
        const std::uint32_t colours = v.red_mask | v.green_mask | v.blue_mask;
        return depth == 32 && v._class == XCB_VISUAL_CLASS_TRUE_COLOR && std::popcount(v.red_mask) == 8 &&
               std::popcount(v.green_mask) == 8 && std::popcount(v.blue_mask) == 8 && std::popcount(colours) == 24;
    });
}

// How the server lays out images of the depth; nothing when its pixels are not whole bytes.
std::optional<ImageLayout> LayoutOf(std::uint8_t depth)
{
    // Depth and bits per pixel differ: depth 24 is commonly stored in 32 bits. So the size comes
    // from the server's format list, and a depth missing from that list also gives nothing.
    const xcb_setup_t* setup = xcb_get_setup(Connection());
    ImageLayout layout;
    layout.depth = depth;
    layout.mostSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats))
        if (formats.data->depth == depth) {
            layout.bitsPerPixel = formats.data->bits_per_pixel;
            layout.scanlinePad = formats.data->scanline_pad;
            // Read and Write work byte by byte on a 32-bit value, hence whole bytes and at most 32
            // bits. A pad of zero would make RowBytes divide by zero.
            if (layout.bitsPerPixel % 8 != 0 || layout.bitsPerPixel > 32 || layout.scanlinePad % 8 != 0 ||
                layout.scanlinePad == 0)
                return std::nullopt;
            return layout;
        }
    return std::nullopt;
}

WindowVisual ChooseVisual()
{
    const xcb_screen_t& screen = ServerScreen();
    // Alpha is used only under a compositor. If the visual or a usable layout for depth 32 is
    // missing, control falls through to the root window's visual.
    if (State().composited)
        if (const xcb_visualtype_t* argb = AlphaVisual(screen))
            if (const std::optional<ImageLayout> layout = LayoutOf(32))
                return WindowVisual{argb->visual_id,
                                    PixelFormat(argb->red_mask, argb->green_mask, argb->blue_mask,
                                                ~(argb->red_mask | argb->green_mask | argb->blue_mask)),
                                    *layout};
    // The root's visual is looked up only for its colour masks and class. The id handed on is
    // XCB_COPY_FROM_PARENT, so the layout must be that of the root's depth.
    const xcb_visualtype_t* root = FirstVisual(
        screen, [&screen](std::uint8_t, const xcb_visualtype_t& v) { return v.visual_id == screen.root_visual; });
    if (!root || root->_class != XCB_VISUAL_CLASS_TRUE_COLOR)
        throw Error("the screen shows no true colours");
    const std::optional<ImageLayout> layout = LayoutOf(screen.root_depth);
    if (!layout)
        throw Error("the screen's pixels are not whole bytes");
    return WindowVisual{XCB_COPY_FROM_PARENT, PixelFormat(root->red_mask, root->green_mask, root->blue_mask), *layout};
}

// PutImage's own fields before its pixels.
constexpr std::size_t PutImageHeader = 24;

} // namespace

std::size_t ImageLayout::RowBytes(std::int32_t width) const noexcept
{
    // Rounds the row up to the next multiple of the pad, in bits, then turns it into bytes. Three
    // pixels of 24 bits with a pad of 32 make 72 bits, rounded to 96, so 12 bytes.
    const auto bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel);
    const auto pad = static_cast<std::size_t>(scanlinePad);
    return (bits + pad - 1) / pad * pad / 8;
}

std::uint32_t ImageLayout::Read(const std::uint8_t* row, std::int32_t x) const noexcept
{
    const int bytes = bitsPerPixel / 8;
    const std::uint8_t* at = row + static_cast<std::ptrdiff_t>(x) * bytes;
    std::uint32_t pixel = 0;
    for (int i = 0; i < bytes; ++i) {
        // Gives the significance of byte i. The bytes 11 22 33 (hex) read as 0x332211 with the
        // least significant first and as 0x112233 with the most significant first.
        const int place = mostSignificantFirst ? bytes - 1 - i : i;
        pixel |= static_cast<std::uint32_t>(at[i]) << (8 * place);
    }
    return pixel;
}

void ImageLayout::Write(std::uint8_t* row, std::int32_t x, std::uint32_t pixel) const noexcept
{
    const int bytes = bitsPerPixel / 8;
    std::uint8_t* at = row + static_cast<std::ptrdiff_t>(x) * bytes;
    // The mirror of Read: bits above the pixel's own bytes are dropped, and neighbouring pixels
    // stay untouched.
    for (int i = 0; i < bytes; ++i) {
        const int place = mostSignificantFirst ? bytes - 1 - i : i;
        at[i] = static_cast<std::uint8_t>(pixel >> (8 * place));
    }
}

const WindowVisual& FormVisual()
{
    // The choice is made once, so a later change of State().composited has no effect while it is
    // held. If ChooseVisual throws, nothing is stored and the next call tries again.
    std::optional<WindowVisual>& visual = State().visual;
    if (!visual)
        visual = ChooseVisual();
    return *visual;
}

std::vector<Color> ReadPixels(xcb_connection_t* c, xcb_drawable_t drawable, std::int32_t width, std::int32_t height)
{
    // The bytes are decoded with the forms' visual, so the drawable must have that visual's depth.
    const PixelFormat& format = FormVisual().format;
    const ImageLayout& layout = FormVisual().layout;
    const auto reply = Answer<xcb_get_image_reply_t>(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), 0xFFFFFFFF));
    const std::size_t stride = layout.RowBytes(width);
    // A failed request or a reply too short for the rows gives an empty vector, which callers must
    // tell from a picture. The length check keeps the loop below inside the reply.
    if (!reply ||
        static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < stride * static_cast<std::size_t>(height))
        return {};
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    std::vector<Color> colors(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    Color* next = colors.data();
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            *next++ = format.ColorOf(layout.Read(data + static_cast<std::size_t>(y) * stride, x));
    return colors;
}

void ScreenImage::Reset(std::int32_t width, std::int32_t height)
{
    width_ = height_ = 0;
    stride_ = 0;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity, and
    // Reset(0, 0) serves as the release.
    std::vector<std::uint8_t>().swap(data_);
    std::vector<std::uint8_t>().swap(part_);
    if (width <= 0 || height <= 0)
        return;
    // An empty image, as a release leaves, needs no look at the screen.
    format_ = FormVisual().format;
    layout_ = FormVisual().layout;
    width_ = width;
    height_ = height;
    stride_ = layout_.RowBytes(width);
    data_.assign(stride_ * static_cast<std::size_t>(height), 0);
    // True when server and host order bytes alike. Only then, and with 32 bits a pixel, can
    // SetPixel copy the value as it lies in memory instead of calling Write.
    const bool hostOrder = layout_.mostSignificantFirst == (std::endian::native == std::endian::big);
    direct_ = layout_.bitsPerPixel == 32 && hostOrder;
}

void ScreenImage::Store(const std::vector<Color>& colors, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height) noexcept
{
    if (Empty())
        return;
    // The colours must cover the whole image, not just the part stored, because one position
    // indexes both. In an image 100 wide, column 5 of row 2 comes from colors[205]. Nothing is
    // clipped, so the rectangle must lie inside the image.
    const auto stride = static_cast<std::size_t>(width_);
    for (std::int32_t row = y; row < y + height; ++row)
        for (std::int32_t column = x; column < x + width; ++column)
            SetPixel(column, row, colors[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column)]);
}

void ScreenImage::SetPixel(std::int32_t x, std::int32_t y, Color color) noexcept
{
    // The position is not checked: it must lie inside the size last given to Reset.
    const std::uint32_t pixel = format_.Pixel(color);
    std::uint8_t* row = data_.data() + static_cast<std::size_t>(y) * stride_;
    if (direct_)
        std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &pixel, sizeof pixel);
    else
        layout_.Write(row, x, pixel);
}

void ScreenImage::Put(xcb_connection_t* c, xcb_drawable_t target, xcb_gcontext_t gc, std::int32_t x, std::int32_t y,
                      std::int32_t width, std::int32_t height) const
{
    Put(c, target, gc, x, y, width, height, x, y);
}

void ScreenImage::Put(xcb_connection_t* c, xcb_drawable_t target, xcb_gcontext_t gc, std::int32_t x, std::int32_t y,
                      std::int32_t width, std::int32_t height, std::int32_t toX, std::int32_t toY) const
{
    if (Empty() || width <= 0 || height <= 0)
        return;
    // As many rows to a request as the server takes (with BIG-REQUESTS, far more than without);
    // always one, as no row of 16-bit width comes near the smallest limit.
    const std::size_t rowBytes = layout_.RowBytes(width);
    // The limit is counted in units of four bytes. With 65535 units, 262140 bytes less the header
    // leave 262116, so rows of 4000 bytes go 65 to a request.
    const std::size_t largest = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4;
    const auto perRequest = static_cast<std::int32_t>(
        std::max<std::size_t>((largest > PutImageHeader ? largest - PutImageHeader : 0) / rowBytes, 1));
    // Full-width rows already lie in memory just as the request needs them, with stride_ equal to
    // rowBytes, and are sent without a copy.
    const bool wholeRows = x == 0 && width == width_;
    const std::size_t offset = static_cast<std::size_t>(x) * static_cast<std::size_t>(layout_.bitsPerPixel / 8);
    for (std::int32_t done = 0; done < height; done += perRequest) {
        const std::int32_t rows = std::min(perRequest, height - done);
        const std::uint8_t* first = data_.data() + static_cast<std::size_t>(y + done) * stride_;
        const std::size_t bytes = rowBytes * static_cast<std::size_t>(rows);
        if (!wholeRows) {
            // Narrower parts are packed into rows of their own padding. The buffer only grows, so
            // later requests reuse it; bytes left over in the padding carry no pixels.
            part_.resize(std::max(part_.size(), bytes));
            for (std::int32_t row = 0; row < rows; ++row)
                std::memcpy(part_.data() + static_cast<std::size_t>(row) * rowBytes,
                            first + static_cast<std::size_t>(row) * stride_ + offset,
                            static_cast<std::size_t>(width) * static_cast<std::size_t>(layout_.bitsPerPixel / 8));
            first = part_.data();
        }
        // xcb has copied or written the data by the time this returns, so part_ may be refilled on
        // the next round. The target must have the layout's depth. Nothing is flushed here.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, target, gc, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(toX),
                      static_cast<std::int16_t>(toY + done), 0, layout_.depth, static_cast<std::uint32_t>(bytes), first);
    }
}

ServerPicture::~ServerPicture()
{
    // The pixmap is freed through the stored connection, which must therefore still be open when
    // the picture is destroyed.
    Release();
}

void ServerPicture::Release() noexcept
{
    if (pixmap_ != XCB_PIXMAP_NONE)
        xcb_free_pixmap(connection_, pixmap_);
    // Forgetting the id makes a second Release harmless and turns Copy into a no-op until the next
    // Make.
    pixmap_ = XCB_PIXMAP_NONE;
    connection_ = nullptr;
}

void ServerPicture::Make(xcb_connection_t* c, xcb_drawable_t screen, std::int32_t width, std::int32_t height)
{
    // The new id simply replaces the old one, so a picture already held must be released first.
    // The pixmap's contents are undefined until something is drawn into it.
    connection_ = c;
    pixmap_ = xcb_generate_id(c);
    xcb_create_pixmap(c, FormVisual().layout.depth, pixmap_, screen, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
}

void ServerPicture::Copy(xcb_drawable_t target, xcb_gcontext_t gc, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height) const noexcept
{
    // Source and target share the same coordinates. The size test also matters for the casts: a
    // width of -1 would become 65535.
    if (pixmap_ != XCB_PIXMAP_NONE && width > 0 && height > 0)
        xcb_copy_area(connection_, pixmap_, target, gc, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
}


MemoryImage::MemoryImage(std::int32_t width, std::int32_t height, std::vector<Color> colors,
                         BitmapPixels resource) noexcept
    : platform::Image(width, height), colors_(std::move(colors)), resource_(resource)
{
    // The counter is shared through State(). After 0xFFFFFFFF it wraps to 0 and is raised once
    // more to 1, so no image gets the handle 0.
    std::uint32_t& last = State().lastImageHandle;
    if (++last == 0)
        ++last;
    handle_ = last;
}

} // namespace forms::x11

namespace forms::platform {

std::unique_ptr<Image> LoadBitmapResource(const wchar_t* name)
{
    // An unknown name gives null rather than an error. For a found one the colour list stays
    // empty, and the image carries the pixels as ReadBmp returns them.
    const posix::Resource* resource = posix::FindResource(name);
    if (!resource)
        return nullptr;
    const BitmapPixels pixels = ReadBmp({resource->bytes, resource->size});
    return std::make_unique<x11::MemoryImage>(pixels.Width(), pixels.Height(), std::vector<Color>(), pixels);
}

std::unique_ptr<Image> ImageFromPixels(std::int32_t width, std::int32_t height, std::span<const Color> colors)
{
    std::vector<Color> held;
    held.reserve(colors.size());
    // Only the low 24 bits are kept, so 0xFF112233 is held as 0x112233. The number of colours is
    // not compared with width times height; the caller must supply matching values.
    for (const Color color : colors)
        held.push_back(color & 0xFFFFFFu);
    return std::make_unique<x11::MemoryImage>(width, height, std::move(held), BitmapPixels());
}

} // namespace forms::platform
