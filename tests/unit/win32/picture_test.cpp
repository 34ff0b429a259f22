#include "forms/errors.h"
#include "forms/picture.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

HBITMAP Bitmap(const forms::Picture& picture)
{
    return reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(picture.Handle()));
}

bool IsBitmap(std::uint32_t handle)
{
    return GetObjectType(reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(handle))) == OBJ_BITMAP;
}

TEST(FormsPicture, FromPixelsKeepsTheColoursInTopDownRows)
{
    const std::vector<forms::Color> colors = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFF8F8, 0x000001};
    const forms::Picture picture = forms::Picture::FromPixels(3, 2, colors);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 2);
    ASSERT_TRUE(IsBitmap(picture.Handle()));

    // A DIB section, its rows reachable in memory.
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(Bitmap(picture), sizeof section, &section), static_cast<int>(sizeof section));
    EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
    EXPECT_NE(section.dsBm.bmBits, nullptr);

    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ original = SelectObject(dc, Bitmap(picture));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(GetPixel(dc, x, y), colors[static_cast<std::size_t>(y * 3 + x)]) << x << "," << y;
    SelectObject(dc, original);
    DeleteDC(dc);
}

TEST(FormsPicture, FromPixelsRejectsSizesTheColoursDoNotFill)
{
    const std::vector<forms::Color> four(4, 0x123456);
    const struct {
        std::int32_t width, height;
        std::size_t colors;
    } cases[] = {{0, 1, 0}, {1, 0, 0}, {-1, -4, 4}, {2, 2, 3}, {2, 2, 5}, {65536, 65536, 0}};
    for (const auto& c : cases) {
        const std::vector<forms::Color> colors(c.colors, 0x123456);
        EXPECT_THROW(forms::Picture::FromPixels(c.width, c.height, colors), forms::Error)
            << c.width << "x" << c.height << " with " << c.colors;
    }
    EXPECT_NO_THROW(forms::Picture::FromPixels(4, 1, four));
}

TEST(FormsPicture, NoPictureHasHandleAndSizeZero)
{
    const forms::Picture none;
    EXPECT_EQ(none.Handle(), 0u);
    EXPECT_EQ(none.Width(), 0);
    EXPECT_EQ(none.Height(), 0);
}

TEST(FormsPicture, OwnsItsBitmapThroughMovesAndFreesItAtTheEnd)
{
    const std::vector<forms::Color> one = {0x010203};
    std::uint32_t first = 0, second = 0;
    {
        forms::Picture a = forms::Picture::FromPixels(1, 1, one);
        first = a.Handle();
        forms::Picture b(std::move(a));
        EXPECT_EQ(a.Handle(), 0u);
        EXPECT_EQ(b.Handle(), first);
        EXPECT_EQ(b.Width(), 1);

        forms::Picture c = forms::Picture::FromPixels(1, 1, one);
        second = c.Handle();
        c = std::move(b);  // c's own bitmap goes
        EXPECT_EQ(c.Handle(), first);
        EXPECT_FALSE(IsBitmap(second));
        EXPECT_TRUE(IsBitmap(first));
    }
    EXPECT_FALSE(IsBitmap(first));
}

TEST(FormsPicture, FromResourceLoadsTheExecutablesBitmapOrRaises)
{
    const forms::Picture face = forms::Picture::FromResource(L"FACE");
    EXPECT_TRUE(IsBitmap(face.Handle()));
    BITMAP info{};
    GetObjectW(Bitmap(face), sizeof info, &info);
    EXPECT_GT(face.Width(), 0);
    EXPECT_EQ(face.Width(), info.bmWidth);
    EXPECT_EQ(face.Height(), info.bmHeight < 0 ? -info.bmHeight : info.bmHeight);

    EXPECT_THROW(forms::Picture::FromResource(L"NO_SUCH_PICTURE"), forms::Error);
    EXPECT_THROW(forms::Picture::FromResource(L"EYES"), forms::Error) << "an icon is no bitmap";
}

} // namespace
