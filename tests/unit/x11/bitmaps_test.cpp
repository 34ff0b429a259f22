// Bitmaps and icons as the X11 backend reads them from the program's resources.
#include "support.h"

namespace {

using namespace x11test;

// ---- Pictures and the persistent image ----

// A .bmp file as a writer of the format lays it out, rows bottom-up unless `topDown`.
std::vector<unsigned char> BmpFile(int width, int height, int bits, bool topDown, const std::vector<forms::Color>& colors)
{
    const int rowBytes = (width * bits + 31) / 32 * 4;
    const int pixelStart = 14 + 40;
    std::vector<unsigned char> file(static_cast<std::size_t>(pixelStart + rowBytes * height), 0xEE);
    const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<std::uint32_t>(file.size()), 4);
    put(6, 0, 4);
    put(10, pixelStart, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(topDown ? -height : height), 4);
    put(26, 1, 2);
    put(28, static_cast<std::uint32_t>(bits), 2);
    put(30, 0, 4);
    for (std::size_t at = 34; at < 54; ++at)
        file[at] = 0;
    for (int y = 0; y < height; ++y) {
        const int row = topDown ? y : height - 1 - y;
        for (int x = 0; x < width; ++x) {
            const forms::Color c = colors[static_cast<std::size_t>(y * width + x)];
            const auto at = static_cast<std::size_t>(pixelStart + row * rowBytes + x * bits / 8);
            file[at] = static_cast<unsigned char>(c >> 16);     // blue
            file[at + 1] = static_cast<unsigned char>(c >> 8);  // green
            file[at + 2] = static_cast<unsigned char>(c);       // red
        }
    }
    return file;
}

TEST(X11Bitmaps, ReadRowsInEitherOrderWithTheirPaddingAndTheirColoursInPlace)
{
    const std::vector<forms::Color> colors = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xABCDEF, 0x000001};
    const struct {
        const char* what;
        int bits;
        bool topDown;
    } cases[] = {{"24 bits, bottom-up, rows padded by 3 bytes", 24, false},
                 {"24 bits, top-down", 24, true},
                 {"32 bits, bottom-up", 32, false}};
    for (const auto& c : cases) {
        const auto file = BmpFile(3, 2, c.bits, c.topDown, colors);
        const forms::BitmapPixels bitmap = forms::ReadBmp(file);
        ASSERT_EQ(bitmap.Width(), 3) << c.what;
        ASSERT_EQ(bitmap.Height(), 2) << c.what;
        std::vector<forms::Color> read;
        for (std::int32_t y = 0; y < 2; ++y)
            for (std::int32_t x = 0; x < 3; ++x)
                read.push_back(bitmap.At(x, y));
        EXPECT_EQ(read, colors) << c.what;
    }
}

TEST(X11Bitmaps, RefuseWhatTheyCannotRead)
{
    const std::vector<forms::Color> colors(4, 0x102030);
    auto notBm = BmpFile(2, 2, 24, false, colors);
    notBm[1] = 'A';
    auto paletted = BmpFile(2, 2, 24, false, colors);
    paletted[28] = 8;
    auto compressed = BmpFile(2, 2, 24, false, colors);
    compressed[30] = 1;
    auto cut = BmpFile(2, 2, 24, false, colors);
    cut.resize(cut.size() - 1);
    std::vector<unsigned char> empty;
    for (const auto* file : {&notBm, &paletted, &compressed, &cut, &empty})
        EXPECT_THROW(forms::ReadBmp(*file), forms::Error);
}

TEST(X11Bitmaps, TheFaceResourceIsThePictureOfTheFaceWindow)
{
    forms::FormDefinition d = Definition(150, 225);
    d.Picture = L"FACE";
    d.AutoRedraw = true;
    forms::Form form(d);
    EXPECT_EQ(form.Picture().Width(), 150);
    EXPECT_EQ(form.Picture().Height(), 226) << "a row more than the window shows";
    EXPECT_EQ(form.Point(0, 0), 0u) << "cut away: pure black";
    EXPECT_EQ(form.Point(149, 224), 0u);
    // Skin: more red than blue, which a mix-up of the channels would turn round.
    const forms::Color cheek = form.Point(75, 130);
    EXPECT_GT(cheek & 0xFF, (cheek >> 16) & 0xFF) << std::hex << cheek;
}

// A one-image .ico of 4 bits a pixel: 16 palette entries, the colour bits, then the mask.
std::vector<unsigned char> IcoFile(int width, int height, const std::vector<int>& indices, const std::vector<bool>& clear,
                                   const std::vector<forms::Color>& palette)
{
    const int colorRow = (width * 4 + 31) / 32 * 4, maskRow = (width + 31) / 32 * 4;
    const int imageSize = 40 + 16 * 4 + (colorRow + maskRow) * height;
    std::vector<unsigned char> file(static_cast<std::size_t>(6 + 16 + imageSize), 0);
    const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(2, 1, 2);  // an icon
    put(4, 1, 2);  // one image
    file[6] = static_cast<unsigned char>(width);
    file[7] = static_cast<unsigned char>(height);
    file[8] = 16;
    put(10, 1, 2);
    put(12, 4, 2);
    put(14, static_cast<std::uint32_t>(imageSize), 4);
    put(18, 22, 4);
    const std::size_t image = 22;
    put(image, 40, 4);
    put(image + 4, static_cast<std::uint32_t>(width), 4);
    put(image + 8, static_cast<std::uint32_t>(height * 2), 4);
    put(image + 12, 1, 2);
    put(image + 14, 4, 2);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::size_t at = image + 40 + i * 4;
        file[at] = static_cast<unsigned char>(palette[i] >> 16);
        file[at + 1] = static_cast<unsigned char>(palette[i] >> 8);
        file[at + 2] = static_cast<unsigned char>(palette[i]);
    }
    const std::size_t colors = image + 40 + 64, mask = colors + static_cast<std::size_t>(colorRow * height);
    for (int y = 0; y < height; ++y) {
        const auto row = static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const auto i = static_cast<std::size_t>(y * width + x);
            const std::size_t at = colors + row * static_cast<std::size_t>(colorRow) + static_cast<std::size_t>(x / 2);
            file[at] = static_cast<unsigned char>(file[at] | indices[i] << (x % 2 == 0 ? 4 : 0));
            if (clear[i])
                file[mask + row * static_cast<std::size_t>(maskRow) + static_cast<std::size_t>(x / 8)] |=
                    static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
    return file;
}

TEST(X11Icons, GiveOpaquePaletteColoursAndClearMaskedPixels)
{
    std::vector<forms::Color> palette(16, 0);
    palette[1] = 0x0000FF;  // red
    palette[2] = 0xFF8000;  // blue with some green
    palette[15] = 0xFFFFFF;
    // 3 x 2: odd width, so the rows are padded; the last pixel of each row is masked.
    const auto file = IcoFile(3, 2, {1, 2, 15, 2, 1, 1}, {false, false, true, false, false, true}, palette);
    const auto icons = forms::DecodeIcons(file);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].width, 3);
    EXPECT_EQ(icons[0].height, 2);
    EXPECT_EQ(icons[0].argb,
              (std::vector<std::uint32_t>{0xFFFF0000, 0xFF0080FF, 0x00000000, 0xFF0080FF, 0xFFFF0000, 0x00000000}));

    auto cut = file;
    cut.resize(cut.size() - 4);
    EXPECT_TRUE(forms::DecodeIcons(cut).empty()) << "an image cut short";
    EXPECT_TRUE(forms::DecodeIcons(std::vector<unsigned char>{0, 0, 2, 0, 0, 0}).empty()) << "a cursor file";
}

TEST(X11Icons, TheWindowCarriesTheIconResourceAsNetWmIcon)
{
    forms::FormDefinition d = Definition(5, 4);
    d.Icon = L"EYES";
    forms::Form form(d);
    const auto cardinals = Property(IdOf(form), "_NET_WM_ICON", XA_CARDINAL);
    const forms::posix::Resource* resource = forms::posix::FindResource(L"EYES");
    ASSERT_NE(resource, nullptr);
    const auto icons = forms::DecodeIcons({resource->bytes, resource->size});
    ASSERT_GT(icons.size(), 1u) << "the icon comes in several sizes";
    // Every size, one after the other: width, height, then the rows.
    std::vector<unsigned long> expected;
    const forms::DecodedIcon* medium = nullptr;
    for (const auto& icon : icons) {
        expected.push_back(static_cast<unsigned long>(icon.width));
        expected.push_back(static_cast<unsigned long>(icon.height));
        expected.insert(expected.end(), icon.argb.begin(), icon.argb.end());
        if (icon.width == 32 && icon.height == 32)
            medium = &icon;
    }
    EXPECT_EQ(cardinals, expected);
    ASSERT_NE(medium, nullptr);
    EXPECT_EQ(medium->argb[0] >> 24, 0u) << "the corner is clear";
    EXPECT_EQ(medium->argb[16 * 32 + 16] >> 24, 0xFFu) << "the face is opaque";

    forms::FormDefinition none = Definition(5, 4);
    none.Icon = L"NO_SUCH_ICON";
    forms::Form bare(none);
    EXPECT_TRUE(Property(IdOf(bare), "_NET_WM_ICON", XA_CARDINAL).empty());
}

} // namespace
