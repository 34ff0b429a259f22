#include "app/placement.h"

#include "forms/numbers.h"

float TopCentreLeft(float areaLeft, float areaWidth, float windowWidth)
{
    const std::int32_t areaHalf = forms::RoundToInt32(areaWidth) / 2;
    const std::int32_t windowHalf = forms::RoundToInt32(windowWidth) / 2;
    return static_cast<float>(forms::Add(forms::RoundToInt32(areaLeft), forms::Subtract(areaHalf, windowHalf)));
}
