#include "forms/circle_raster.h"

#include <algorithm>
#include <cmath>

namespace forms {

namespace {

// Rows and columns stay within this, far beyond any screen, so that the arithmetic on them
// cannot overflow and a double converts without undefined behaviour.
constexpr std::int64_t Limit = std::int64_t{1} << 30;

std::int64_t Clamped(double value) noexcept
{
    if (!(value > -static_cast<double>(Limit)))  // NaN too
        return -Limit;
    if (value > static_cast<double>(Limit))
        return Limit;
    return static_cast<std::int64_t>(value);
}

// The last position from `in` (passing) toward `out` (failing) that passes. The test, evaluated
// in doubles, only gets weaker away from the centre, so the positions that pass are one run.
template <class Test>
std::int64_t LastPassing(std::int64_t in, std::int64_t out, Test passes) noexcept
{
    while (out - in > 1 || in - out > 1) {
        const std::int64_t middle = in + (out - in) / 2;
        if (passes(middle))
            in = middle;
        else
            out = middle;
    }
    return in;
}

// The end of the run in direction `step` (+1 or -1) from `seed`, which passes. The guess from
// the square root is right or one off nearly always; the search only settles the rest.
template <class Test>
std::int64_t Edge(std::int64_t seed, std::int64_t guess, std::int64_t step, Test passes) noexcept
{
    if ((guess - seed) * step < 0)
        guess = seed;
    const std::int64_t beyond = step * (Limit + 1);  // never tested, taken as failing
    if (passes(guess)) {
        if (guess + step == beyond || !passes(guess + step))
            return guess;
        return LastPassing(guess + step, beyond, passes);
    }
    return LastPassing(seed, guess, passes);
}

// A position nearest the centre that passes, if any does: with none of the two, none at all.
template <class Test>
bool Seed(double centre, Test passes, std::int64_t& seed) noexcept
{
    const std::int64_t below = Clamped(std::floor(centre));
    if (passes(below)) {
        seed = below;
        return true;
    }
    if (below < Limit && passes(below + 1)) {
        seed = below + 1;
        return true;
    }
    return false;
}

} // namespace

Disc::Disc(double cx, double cy, double radius) noexcept
    : cx_(cx), cy_(cy), r2_(radius * radius), top_(0), bottom_(-1)
{
    if (!(radius >= 0.0) || !std::isfinite(cx) || !std::isfinite(cy))
        return;
    const auto rowPasses = [this](std::int64_t y) {
        const double dy = static_cast<double>(y) - cy_;
        return dy * dy <= r2_;
    };
    std::int64_t seed = 0;
    if (!Seed(cy, rowPasses, seed))
        return;
    top_ = static_cast<std::int32_t>(Edge(seed, Clamped(std::ceil(cy - radius)), -1, rowPasses));
    bottom_ = static_cast<std::int32_t>(Edge(seed, Clamped(std::floor(cy + radius)), 1, rowPasses));
}

bool Disc::Inside(double x, double y) const noexcept
{
    return (x - cx_) * (x - cx_) + (y - cy_) * (y - cy_) <= r2_;
}

bool Disc::Row(std::int32_t y, std::int32_t& left, std::int32_t& right) const noexcept
{
    if (y < top_ || y > bottom_)
        return false;
    const double row = y;
    const auto columnPasses = [this, row](std::int64_t x) {
        return Inside(static_cast<double>(x), row);
    };
    std::int64_t seed = 0;
    if (!Seed(cx_, columnPasses, seed))
        return false;
    const double dy = row - cy_;
    const double square = r2_ - dy * dy;
    const double half = square > 0 ? std::sqrt(square) : 0.0;  // as fmax(square, 0) would, NaN too
    left = static_cast<std::int32_t>(Edge(seed, Clamped(std::ceil(cx_ - half)), -1, columnPasses));
    right = static_cast<std::int32_t>(Edge(seed, Clamped(std::floor(cx_ + half)), 1, columnPasses));
    return true;
}

bool Disc::InnerRow(std::int32_t y, std::int32_t& left, std::int32_t& right) const noexcept
{
    std::int32_t l = 0, r = 0, aboveLeft = 0, aboveRight = 0, belowLeft = 0, belowRight = 0;
    // Row y first: it keeps y within the clamped range, so y - 1 and y + 1 cannot overflow.
    if (!Row(y, l, r) || !Row(y - 1, aboveLeft, aboveRight) || !Row(y + 1, belowLeft, belowRight))
        return false;
    // The row's own ends have a neighbour outside; above and below must cover the rest.
    std::int32_t innerLeft = l + 1;
    std::int32_t innerRight = r - 1;
    innerLeft = std::max({innerLeft, aboveLeft, belowLeft});
    innerRight = std::min({innerRight, aboveRight, belowRight});
    if (innerLeft > innerRight)
        return false;
    left = innerLeft;
    right = innerRight;
    return true;
}

void CircleSpans(const Disc& disc, bool filled, std::int32_t width, std::int32_t height, std::vector<Span>& outline,
                 std::vector<Span>& inside)
{
    // Only the rows and columns inside the area: a huge circle costs no more.
    const std::int32_t first = std::max<std::int32_t>(disc.Top(), 0);
    const std::int32_t last = std::min<std::int32_t>(disc.Bottom(), height - 1);
    const auto add = [width](std::vector<Span>& to, std::int32_t row, std::int32_t left, std::int32_t right) {
        left = std::max<std::int32_t>(left, 0);
        right = std::min<std::int32_t>(right, width - 1);
        if (left <= right)
            to.push_back(Span{row, left, right});
    };
    for (std::int32_t row = first; row <= last; ++row) {
        std::int32_t left = 0, right = 0, innerLeft = 0, innerRight = 0;
        if (!disc.Row(row, left, right))
            continue;
        const bool hasInside = disc.InnerRow(row, innerLeft, innerRight);
        // Filled, the inside covers the inner part next; else it must stay as it is.
        if (!filled && hasInside) {
            add(outline, row, left, innerLeft - 1);
            add(outline, row, innerRight + 1, right);
        } else {
            add(outline, row, left, right);
        }
        if (filled && hasInside)
            add(inside, row, innerLeft, innerRight);
    }
}

} // namespace forms
