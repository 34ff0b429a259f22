// What the backend writes on the wire by itself: the pixels of images in the server's layout and
// the colours in the screen's pixels.
#include "forms/x11/images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using forms::x11::ImageLayout;
using forms::x11::PixelFormat;

TEST(X11ImageLayout, PixelsGoWhereTheServersLayoutPutsThemAndReadBack)
{
    const struct {
        const char* what;
        ImageLayout layout;
        std::int32_t width;
        std::size_t rowBytes;
        std::vector<std::uint8_t> second;  // the bytes of pixel 1 for 0x00ABCDEF
    } cases[] = {
        {"32 bits, least significant byte first", {24, 32, 32, false}, 3, 12, {0xEF, 0xCD, 0xAB, 0x00}},
        {"32 bits, most significant byte first", {24, 32, 32, true}, 3, 12, {0x00, 0xAB, 0xCD, 0xEF}},
        {"24 bits packed, rows to 32 bits", {24, 24, 32, false}, 3, 12, {0xEF, 0xCD, 0xAB}},
        {"24 bits packed, most significant first", {24, 24, 8, true}, 3, 9, {0xAB, 0xCD, 0xEF}},
        {"16 bits, rows to 32 bits", {16, 16, 32, false}, 3, 8, {0xEF, 0xCD}},
        {"16 bits, most significant first", {16, 16, 32, true}, 5, 12, {0xCD, 0xEF}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.layout.RowBytes(c.width), c.rowBytes) << c.what;
        std::vector<std::uint8_t> row(c.rowBytes, 0x55);
        const std::uint32_t pixel = c.layout.bitsPerPixel == 16 ? 0xCDEF : 0x00ABCDEF;
        c.layout.Write(row.data(), 1, pixel);
        const std::size_t bytes = static_cast<std::size_t>(c.layout.bitsPerPixel / 8);
        EXPECT_EQ(std::vector<std::uint8_t>(row.begin() + static_cast<std::ptrdiff_t>(bytes),
                                            row.begin() + static_cast<std::ptrdiff_t>(2 * bytes)),
                  c.second)
            << c.what;
        EXPECT_EQ(row[0], 0x55) << c.what << ": the pixel before is untouched";
        EXPECT_EQ(row[2 * bytes], 0x55) << c.what << ": the pixel after is untouched";
        EXPECT_EQ(c.layout.Read(row.data(), 1), pixel) << c.what;
    }
}

// Colours are 0x00BBGGRR, as the program gives them.
TEST(X11PixelFormat, ChannelsGoToTheirMasksScaledToTheirWidthAndBack)
{
    const struct {
        const char* what;
        PixelFormat format;
        forms::Color color;
        std::uint32_t pixel;
        forms::Color back;  // what the pixel reads as
    } cases[] = {
        {"24 bits, red high", {0xFF0000, 0xFF00, 0xFF}, 0x00ABCDEF, 0x00EFCDAB, 0x00ABCDEF},
        {"24 bits, blue high", {0xFF, 0xFF00, 0xFF0000}, 0x00ABCDEF, 0x00ABCDEF, 0x00ABCDEF},
        {"16 bits, 5-6-5", {0xF800, 0x07E0, 0x001F}, 0x00FFFFFF, 0xFFFF, 0x00FFFFFF},
        {"16 bits, low bits dropped", {0xF800, 0x07E0, 0x001F}, 0x00070307, 0x0000, 0x00000000},
        {"16 bits, a channel half full", {0xF800, 0x07E0, 0x001F}, 0x00000080, 0x8000, 0x00000084},
        {"30 bits, 10 a channel", {0x3FF00000, 0xFFC00, 0x3FF}, 0x00FF0001, 0x004003FC, 0x00FF0001},
        {"a channel with no bits", {0xFF0000, 0xFF00, 0}, 0x00ABCDEF, 0x00EFCD00, 0x0000CDEF},
        {"32 bits with alpha: opaque", {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x00ABCDEF, 0xFFEFCDAB, 0x00ABCDEF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.format.Pixel(c.color), c.pixel) << c.what;
        EXPECT_EQ(c.format.ColorOf(c.pixel), c.back) << c.what;
    }
}

} // namespace
