#include "forms/screen_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using forms::EnlargedPixel;
using forms::ProgramPixel;
using forms::ProgramPosition;
using forms::ScreenEdge;

constexpr double Scales[] = {1.0, 1.25, 1.5, 1.75, 2.0, 3.0};

TEST(ScreenScale, EdgesAtTheScreensOwnSizesOfTheFace)
{
    const struct {
        double scale;
        std::int32_t width, height;
    } cases[] = {{1.0, 150, 225}, {1.25, 187, 281}, {1.5, 225, 337}, {2.0, 300, 450}};
    for (const auto& c : cases) {
        EXPECT_EQ(ScreenEdge(150, c.scale), c.width) << c.scale;
        EXPECT_EQ(ScreenEdge(225, c.scale), c.height) << c.scale;
    }
}

// A shape scaled by its edges and a picture scaled pixel by pixel cover the same screen pixels.
TEST(ScreenScale, EachScreenPixelLiesInTheProgramPixelWhoseEdgesHoldIt)
{
    for (const double scale : Scales)
        for (std::int32_t p = -40; p < 40; ++p)
            for (std::int32_t x = ScreenEdge(p, scale); x < ScreenEdge(p + 1, scale); ++x)
                EXPECT_EQ(ProgramPixel(x, scale), p) << "scale " << scale << " screen " << x;
}

TEST(ScreenScale, APositionComesBackFromTheScreenUnchanged)
{
    for (const double scale : Scales)
        for (std::int32_t p = -3000; p <= 3000; p += 7)
            EXPECT_EQ(ProgramPosition(ScreenEdge(p, scale), scale), p) << "scale " << scale;
}

struct Picture {
    std::int32_t width;
    std::vector<forms::ScaledColor> colors;
    forms::ScaledColor operator()(std::int32_t x, std::int32_t y) const
    {
        return colors[static_cast<std::size_t>(y * width + x)];
    }
};

constexpr forms::ScaledColor Key = 0x102030, Light = 0xF0F0F0, Dark = 0x202020;

// A face of light pixels with a dark one, on the backdrop: 4 x 3.
const Picture Face{4, {Key, Key, Key, Key, Key, Light, Light, Key, Key, Light, Dark, Key}};

TEST(ScreenScale, TheBackdropStaysExactAndTheFaceTakesNoneOfIt)
{
    for (const double scale : Scales) {
        const std::int32_t w = ScreenEdge(4, scale), h = ScreenEdge(3, scale);
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                const forms::ScaledColor beneath = Face(ProgramPixel(x, scale), ProgramPixel(y, scale));
                const forms::ScaledColor shown = EnlargedPixel(Face, 4, 3, scale, x, y);
                if (beneath == Key) {
                    EXPECT_EQ(shown, Key) << "scale " << scale << " at " << x << "," << y;
                    continue;
                }
                // The face's colours are greys and the backdrop is not: any of it mixed in
                // would make the channels differ.
                const auto red = shown & 0xFFu, green = (shown >> 8) & 0xFFu, blue = (shown >> 16) & 0xFFu;
                EXPECT_TRUE(red == green && green == blue && red >= 0x20u && red <= 0xF0u)
                    << "scale " << scale << " at " << x << "," << y << ": " << std::hex << shown;
            }
    }
}

TEST(ScreenScale, InsideTheFaceColoursBlendSmoothly)
{
    // At 2, the screen pixel between the light and the dark one is neither.
    const forms::ScaledColor between = EnlargedPixel(Face, 4, 3, 2.0, 4, 5);
    EXPECT_NE(between, Light);
    EXPECT_NE(between, Dark);
    EXPECT_EQ(EnlargedPixel(Face, 4, 3, 1.0, 2, 2), Dark);  // unscaled, the pixel itself
}

} // namespace
