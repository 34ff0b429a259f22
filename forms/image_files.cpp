#include "forms/image_files.h"

#include "forms/errors.h"


namespace forms {

namespace {

// Little-endian fields of a file, each read only after its place has been checked.
class Bytes {
public:
    explicit Bytes(std::span<const unsigned char> bytes) noexcept : bytes_(bytes) {}

    bool Has(std::uint64_t offset, std::uint64_t length) const noexcept
    {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }
    std::uint32_t U8(std::size_t at) const noexcept { return bytes_[at]; }
    std::uint32_t U16(std::size_t at) const noexcept { return U8(at) | U8(at + 1) << 8; }
    std::uint32_t U32(std::size_t at) const noexcept { return U16(at) | U16(at + 2) << 16; }
    std::int32_t I32(std::size_t at) const noexcept { return static_cast<std::int32_t>(U32(at)); }
    Bytes From(std::size_t offset, std::size_t length) const noexcept { return Bytes(bytes_.subspan(offset, length)); }

private:
    std::span<const unsigned char> bytes_;
};

// Far beyond any picture of the program, and small enough that no size computed from it
// overflows.
constexpr std::int32_t MaxSide = 1 << 15;

struct DibHeader {
    std::uint32_t size = 0;  // where the palette or the pixels start
    std::int32_t width = 0, height = 0;
    std::uint32_t bitCount = 0, compression = 0, colorsUsed = 0;
};

bool ReadDibHeader(const Bytes& bytes, std::size_t at, DibHeader& header)
{
    if (!bytes.Has(at, 40))
        return false;
    header.size = bytes.U32(at);
    header.width = bytes.I32(at + 4);
    header.height = bytes.I32(at + 8);
    header.bitCount = bytes.U16(at + 14);
    header.compression = bytes.U32(at + 16);
    header.colorsUsed = bytes.U32(at + 32);
    return header.size >= 40 && bytes.U16(at + 12) == 1 && header.compression == 0 && header.width > 0 &&
           header.width <= MaxSide && header.height != 0 && header.height >= -MaxSide && header.height <= MaxSide;
}

// Rows of a DIB are padded to whole 32-bit words.
std::uint64_t RowBytes(std::int32_t width, std::uint32_t bitCount) noexcept
{
    return (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
}

constexpr Color FromBgr(std::uint32_t blue, std::uint32_t green, std::uint32_t red) noexcept
{
    return red | green << 8 | blue << 16;
}

// The entry of a paletted row: the leftmost pixel sits in the byte's high bits.
std::uint32_t PaletteIndex(const Bytes& row, std::int32_t x, std::uint32_t bitCount) noexcept
{
    const std::uint64_t bit = static_cast<std::uint64_t>(x) * bitCount;
    const std::uint32_t byte = row.U8(static_cast<std::size_t>(bit / 8));
    const auto shift = static_cast<std::uint32_t>(8 - bitCount - bit % 8);
    return (byte >> shift) & ((1u << bitCount) - 1);
}

bool DecodeIconImage(const Bytes& image, DecodedIcon& icon)
{
    DibHeader header;
    // The height covers the colour bitmap and the mask below it, bottom-up.
    if (!ReadDibHeader(image, 0, header) || header.height <= 0 || header.height % 2 != 0)
        return false;
    const std::uint32_t bits = header.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    const std::int32_t width = header.width, height = header.height / 2;
    const std::uint64_t entries = bits <= 8 ? (header.colorsUsed ? header.colorsUsed : 1u << bits) : 0;
    if (entries > 256)
        return false;
    const std::uint64_t colorStart = header.size + entries * 4;
    const std::uint64_t colorRow = RowBytes(width, bits), maskRow = RowBytes(width, 1);
    const std::uint64_t maskStart = colorStart + colorRow * static_cast<std::uint64_t>(height);
    const bool hasMask = image.Has(maskStart, maskRow * static_cast<std::uint64_t>(height));
    if (!image.Has(0, colorStart) || !image.Has(colorStart, colorRow * static_cast<std::uint64_t>(height)) ||
        (!hasMask && bits != 32))
        return false;

    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    icon.width = width;
    icon.height = height;
    icon.argb.assign(count, 0);
    bool anyAlpha = false;
    for (std::int32_t y = 0; y < height; ++y) {
        const auto source = static_cast<std::size_t>(height - 1 - y);
        const Bytes row = image.From(static_cast<std::size_t>(colorStart + colorRow * source), static_cast<std::size_t>(colorRow));
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t argb = 0;
            if (bits <= 8) {
                const std::uint32_t index = PaletteIndex(row, x, bits);
                if (index < entries) {
                    const std::size_t at = header.size + std::size_t{index} * 4;
                    argb = image.U8(at + 2) << 16 | image.U8(at + 1) << 8 | image.U8(at);
                }
            } else {
                const std::size_t at = static_cast<std::size_t>(x) * (bits / 8);
                argb = row.U8(at + 2) << 16 | row.U8(at + 1) << 8 | row.U8(at);
                if (bits == 32) {
                    argb |= row.U8(at + 3) << 24;
                    anyAlpha = anyAlpha || row.U8(at + 3) != 0;
                }
            }
            icon.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = argb;
        }
    }
    // A 32-bit image with an alpha channel needs no mask; every other one is opaque but where
    // the mask's bit is set.
    if (anyAlpha)
        return true;
    for (std::int32_t y = 0; y < height; ++y) {
        const auto source = static_cast<std::size_t>(height - 1 - y);
        const Bytes row = image.From(static_cast<std::size_t>(maskStart + maskRow * source), static_cast<std::size_t>(maskRow));
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t& argb = icon.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            const bool clear = hasMask && PaletteIndex(row, x, 1) != 0;
            argb = clear ? 0 : (argb | 0xFF000000u);
        }
    }
    return true;
}

} // namespace

Color BitmapPixels::At(std::int32_t x, std::int32_t y) const noexcept
{
    const unsigned char* pixel = top_ + y * rowStep_ + x * pixelBytes_;
    return FromBgr(pixel[0], pixel[1], pixel[2]);
}

BitmapPixels ReadBmp(std::span<const unsigned char> file)
{
    const Bytes bytes(file);
    DibHeader header;
    if (!bytes.Has(0, 14) || bytes.U8(0) != 'B' || bytes.U8(1) != 'M' || !ReadDibHeader(bytes, 14, header))
        throw Error("not a bitmap file");
    if (header.bitCount != 24 && header.bitCount != 32)
        throw Error("a bitmap of an unsupported kind");
    const bool topDown = header.height < 0;
    const std::int32_t width = header.width, height = topDown ? -header.height : header.height;
    const std::uint64_t pixelStart = bytes.U32(10), rowBytes = RowBytes(width, header.bitCount);
    if (!bytes.Has(pixelStart, rowBytes * static_cast<std::uint64_t>(height)))
        throw Error("a bitmap file cut short");

    BitmapPixels pixels;
    pixels.width_ = width;
    pixels.height_ = height;
    pixels.pixelBytes_ = header.bitCount / 8;
    const auto step = static_cast<std::ptrdiff_t>(rowBytes);
    const auto first = static_cast<std::size_t>(pixelStart);
    pixels.top_ = file.data() + first + (topDown ? 0 : static_cast<std::size_t>(height - 1) * rowBytes);
    pixels.rowStep_ = topDown ? step : -step;
    return pixels;
}

std::vector<DecodedIcon> DecodeIcons(std::span<const unsigned char> file)
{
    const Bytes bytes(file);
    std::vector<DecodedIcon> icons;
    if (!bytes.Has(0, 6) || bytes.U16(0) != 0 || bytes.U16(2) != 1)
        return icons;
    const std::uint32_t count = bytes.U16(4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + std::size_t{i} * 16;
        if (!bytes.Has(entry, 16))
            break;
        const std::uint32_t size = bytes.U32(entry + 8), offset = bytes.U32(entry + 12);
        if (!bytes.Has(offset, size))
            continue;
        DecodedIcon icon;
        if (DecodeIconImage(bytes.From(offset, size), icon))
            icons.push_back(std::move(icon));
    }
    return icons;
}

} // namespace forms
