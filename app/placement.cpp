#include "app/placement.h"

#include "forms/numbers.h"

float TopCentreLeft(float screenWidth, float windowWidth)
{
    const std::int32_t screenHalf = forms::RoundToInt32(screenWidth) / 2;
    const std::int32_t windowHalf = forms::RoundToInt32(windowWidth) / 2;
    return static_cast<float>(forms::Subtract(screenHalf, windowHalf));
}
