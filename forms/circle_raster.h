#pragma once
#include "forms/platform/geometry.h"

#include <cstdint>
#include <vector>

namespace forms {

// The pixels of a disc: (x, y) belongs to it when (x - cx)^2 + (y - cy)^2 <= r^2, exactly.
// So a disc whose centre lies within d of another's, with a radius at most the other's minus d,
// never has a pixel outside it.
class Disc {
public:
    Disc(double cx, double cy, double radius) noexcept;

    std::int32_t Top() const noexcept { return top_; }
    std::int32_t Bottom() const noexcept { return bottom_; }  // inclusive

    // Columns left..right (inclusive) of row y; false when the row has none.
    bool Row(std::int32_t y, std::int32_t& left, std::int32_t& right) const noexcept;
    // The part of row y whose four neighbours all belong to the disc: what the outline leaves.
    bool InnerRow(std::int32_t y, std::int32_t& left, std::int32_t& right) const noexcept;

private:
    bool Inside(double x, double y) const noexcept;
    double cx_, cy_, r2_;
    std::int32_t top_, bottom_;
};

// A circle drawn into a width x height area, as spans within it, to be filled in this order: the
// outline's, then when filled the inside's, over the outline's (filled, the outline's cover whole
// rows, so that a row takes one span; else they leave the inside as it is). Added to the lists.
void CircleSpans(const Disc& disc, bool filled, std::int32_t width, std::int32_t height, std::vector<Span>& outline,
                 std::vector<Span>& inside);

} // namespace forms
