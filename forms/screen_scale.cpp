#include "forms/screen_scale.h"

#include <cmath>
#include <limits>

namespace forms {

namespace {

std::int32_t Saturated(double value) noexcept
{
    constexpr double low = std::numeric_limits<std::int32_t>::min(), high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value < low ? low : value > high ? high : value);
}

} // namespace

std::int32_t ScreenEdge(std::int32_t edge, double scale) noexcept
{
    return Saturated(std::ceil(edge * scale - 0.5));
}

std::int32_t ProgramPixel(std::int32_t screen, double scale) noexcept
{
    return Saturated(std::floor((screen + 0.5) / scale));
}

std::int32_t ProgramPosition(std::int32_t screen, double scale) noexcept
{
    return Saturated(std::floor(screen / scale + 0.5));
}

} // namespace forms
