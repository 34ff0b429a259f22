#include "app/placement.h"
#include "forms/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(TopCentreLeft, HalvesEachWidthBeforeSubtracting)
{
    const struct {
        float screen, window, left;
    } cases[] = {
        {998, 101, 449},       // 499 - 50, where halving the difference would give 448
        {19200, 2250, 8475},   // a 1280-pixel screen and the face
        {15361.5f, 2250, 6556},  // rounded to 15362, not cut to 15361
        {1000, 3000, -1000},   // a window wider than the screen
        {0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TopCentreLeft(c.screen, c.window), c.left) << c.screen << " " << c.window;
}

TEST(TopCentreLeft, AWidthBeyondThe32BitRangeFails)
{
    EXPECT_THROW(TopCentreLeft(3e9f, 2250), forms::Error);
    EXPECT_THROW(TopCentreLeft(19200, -3e9f), forms::Error);
}

} // namespace
