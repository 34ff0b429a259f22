#include "app/placement.h"
#include "forms/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(TopCentreLeft, HalvesEachWidthBeforeSubtracting)
{
    const struct {
        float areaLeft, area, window, left;
    } cases[] = {
        {0, 998, 101, 449},          // 499 - 50, where halving the difference would give 448
        {0, 19200, 2250, 8475},      // a 1280-pixel screen and the face
        {0, 15361.5f, 2250, 6556},   // rounded to 15362, not cut to 15361
        {0, 1000, 3000, -1000},      // a window wider than the area
        {0, 0, 0, 0},
        {960, 18240, 2250, 8955},    // a panel 64 pixels wide on the left: centred on what it leaves
        {-15360, 15360, 2250, -8805},  // a work area left of the primary monitor's corner
    };
    for (const auto& c : cases)
        EXPECT_EQ(TopCentreLeft(c.areaLeft, c.area, c.window), c.left) << c.areaLeft << " " << c.area << " " << c.window;
}

TEST(TopCentreLeft, AWidthBeyondThe32BitRangeFails)
{
    EXPECT_THROW(TopCentreLeft(0, 3e9f, 2250), forms::Error);
    EXPECT_THROW(TopCentreLeft(0, 19200, -3e9f), forms::Error);
    EXPECT_THROW(TopCentreLeft(2147483520.0f, 19200, 2250), forms::Error);  // the sum overflows
}

} // namespace
