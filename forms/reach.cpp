#include "forms/reach.h"

#include <cstdint>
#include <limits>

namespace forms {

namespace {

// The new start of the span [start, end) within [low, high): first off the far side, then onto
// the near one, so that a span larger than the area keeps its start in it. In 64 bits, as the
// difference of two screen coordinates need not fit in 32.
std::int64_t FittedStart(std::int64_t start, std::int64_t end, std::int64_t low, std::int64_t high) noexcept
{
    if (end > high)
        start -= end - high;
    if (start < low)
        start = low;
    return start;
}

LONG Saturated(std::int64_t value) noexcept
{
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<LONG>(value < lowest ? lowest : value > highest ? highest : value);
}

} // namespace

RECT IntoArea(RECT window, RECT area) noexcept
{
    const std::int64_t width = std::int64_t{window.right} - window.left;
    const std::int64_t height = std::int64_t{window.bottom} - window.top;
    const std::int64_t left = FittedStart(window.left, window.right, area.left, area.right);
    const std::int64_t top = FittedStart(window.top, window.bottom, area.top, area.bottom);
    RECT moved = window;
    moved.left = Saturated(left);
    moved.top = Saturated(top);
    moved.right = Saturated(left + width);
    moved.bottom = Saturated(top + height);
    return moved;
}

} // namespace forms
