#include "forms/circle_raster.h"
#include "tests/case_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace {

using forms::Disc;

// Every centre and radius here is a multiple of a quarter, so membership is decided in
// integers, apart from the code under test: (4x - 4cx)^2 + (4y - 4cy)^2 <= (4r)^2.
struct QuarterDisc {
    int cx4, cy4, r4;

    bool Belongs(std::int64_t x, std::int64_t y) const
    {
        const std::int64_t dx = 4 * x - cx4;
        const std::int64_t dy = 4 * y - cy4;
        return dx * dx + dy * dy <= std::int64_t{r4} * r4;
    }
    Disc Make() const { return Disc(cx4 / 4.0, cy4 / 4.0, r4 / 4.0); }
};

using Pixels = std::set<std::pair<std::int64_t, std::int64_t>>;  // (x, y)

Pixels Rows(const Disc& disc)
{
    Pixels pixels;
    for (std::int32_t y = disc.Top(); y <= disc.Bottom(); ++y) {
        std::int32_t left = 0, right = 0;
        if (disc.Row(y, left, right))
            for (std::int32_t x = left; x <= right; ++x)
                pixels.insert({x, y});
    }
    return pixels;
}

Pixels InnerRows(const Disc& disc)
{
    Pixels pixels;
    for (std::int32_t y = disc.Top(); y <= disc.Bottom(); ++y) {
        std::int32_t left = 0, right = 0;
        if (disc.InnerRow(y, left, right))
            for (std::int32_t x = left; x <= right; ++x)
                pixels.insert({x, y});
    }
    return pixels;
}

// The discs the tests compare against a count in integers.
const QuarterDisc Discs[] = {
    {48 * 4, 94 * 4, 6 * 4},   // the eye
    {48 * 4, 94 * 4, 3 * 4},   // a pupil looking straight ahead
    {42, 81, 10},              // (10.5, 20.25), radius 2.5
    {-31, 14, 17},             // (-7.75, 3.5), radius 4.25
    {0, 0, 26},                // radius 6.5
    {2, 2, 4},                 // (0.5, 0.5), radius 1: four pixels
    {20, -8, 0},               // radius 0 on a whole pixel: that pixel
    {-400, 400, 2},            // radius 0.5: a plus sign
    {-3, 0, 1},                // nothing: the nearest column is a quarter off
};

TEST(Disc, EyeRowsAtItsCentre)
{
    const Disc eye(48, 94, 6);
    EXPECT_EQ(eye.Top(), 88);
    EXPECT_EQ(eye.Bottom(), 100);

    std::int32_t left = 0, right = 0;
    ASSERT_TRUE(eye.Row(94, left, right));
    EXPECT_EQ(left, 42);
    EXPECT_EQ(right, 54);
    for (const std::int32_t end : {88, 100}) {
        ASSERT_TRUE(eye.Row(end, left, right));
        EXPECT_EQ(left, 48);
        EXPECT_EQ(right, 48);
    }
    for (std::int32_t y = 88; y <= 100; ++y) {
        ASSERT_TRUE(eye.Row(y, left, right)) << y;
        EXPECT_EQ(48 - left, right - 48) << y;
    }
    EXPECT_FALSE(eye.Row(87, left, right));
    EXPECT_FALSE(eye.Row(101, left, right));
}

TEST(Disc, RowsAreExactlyThePixelsWithinTheRadius)
{
    for (const auto& q : Discs) {
        SCOPED_TRACE(testing::Message() << "centre (" << q.cx4 / 4.0 << ", " << q.cy4 / 4.0
                                        << "), radius " << q.r4 / 4.0);
        const Disc disc = q.Make();
        Pixels expected;
        std::int64_t top = std::numeric_limits<std::int64_t>::max();
        std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
        const std::int64_t reach = q.r4 / 4 + 3;
        for (std::int64_t y = q.cy4 / 4 - reach; y <= q.cy4 / 4 + reach; ++y) {
            const std::int64_t dy = 4 * y - q.cy4;
            if (dy * dy <= std::int64_t{q.r4} * q.r4) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            for (std::int64_t x = q.cx4 / 4 - reach; x <= q.cx4 / 4 + reach; ++x)
                if (q.Belongs(x, y))
                    expected.insert({x, y});
        }
        EXPECT_EQ(disc.Top(), top);
        EXPECT_EQ(disc.Bottom(), bottom);
        EXPECT_EQ(Rows(disc), expected);
    }
}

TEST(Disc, NegativeOrUndefinedGivesNoPixels)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Disc discs[] = {
        Disc(48, 94, -3), Disc(48, 94, -0.5), Disc(48, 94, nan), Disc(nan, 94, 6),
        Disc(48, nan, 6), Disc(inf, 94, 6),   Disc(48, -inf, inf),
    };
    for (const Disc& disc : discs) {
        EXPECT_GT(disc.Top(), disc.Bottom());
        std::int32_t left = 0, right = 0;
        for (const std::int32_t y : {0, 88, 91, 94, 97, 100})
            EXPECT_FALSE(disc.Row(y, left, right) || disc.InnerRow(y, left, right)) << y;
    }
}

TEST(Disc, HugeValuesStayInRange)
{
    // Clamped, so without overflow: the sanitizers watch the conversions.
    const Disc huge(0, 0, 1e30);
    EXPECT_LT(huge.Top(), -1'000'000'000);
    EXPECT_GT(huge.Bottom(), 1'000'000'000);
    std::int32_t left = 0, right = 0;
    for (const std::int32_t y : {huge.Top(), 0, huge.Bottom()}) {
        ASSERT_TRUE(huge.Row(y, left, right)) << y;
        EXPECT_LT(left, -1'000'000'000);
        EXPECT_GT(right, 1'000'000'000);
    }

    const Disc infinite(5, 5, std::numeric_limits<double>::infinity());
    EXPECT_TRUE(infinite.Row(infinite.Bottom(), left, right));
    EXPECT_LT(left, right);

    // Far away from every row and column the range holds.
    const Disc faraway(1e30, -1e30, 1);
    EXPECT_GT(faraway.Top(), faraway.Bottom());
    const Disc offToTheSide(1e30, 0, 1);
    for (std::int32_t y = offToTheSide.Top(); y <= offToTheSide.Bottom(); ++y)
        EXPECT_FALSE(offToTheSide.Row(y, left, right)) << y;

    // Far out, yet with whole numbers that doubles still hold exactly.
    const Disc distant(1'000'000'000, -1'000'000'000, 2);
    EXPECT_EQ(distant.Top(), -1'000'000'002);
    EXPECT_EQ(distant.Bottom(), -999'999'998);
    ASSERT_TRUE(distant.Row(-1'000'000'000, left, right));
    EXPECT_EQ(left, 999'999'998);
    EXPECT_EQ(right, 1'000'000'002);
}

// Far from the origin, a row or column end from the square root can round onto the next whole
// number; the inequality must still decide.
TEST(Disc, EndsWhereTheSquareRootRoundsOver)
{
    constexpr std::int64_t Far = std::int64_t{1} << 29;
    std::int32_t left = 0, right = 0;

    // Just under 3, so only the pixels at a squared distance of 8 or less.
    const Disc under3(Far, Far, std::nextafter(3.0, 0.0));
    EXPECT_EQ(under3.Top(), Far - 2);
    EXPECT_EQ(under3.Bottom(), Far + 2);
    Pixels expected;
    for (std::int64_t y = Far - 3; y <= Far + 3; ++y)
        for (std::int64_t x = Far - 3; x <= Far + 3; ++x)
            if ((x - Far) * (x - Far) + (y - Far) * (y - Far) <= 8)
                expected.insert({x, y});
    EXPECT_EQ(Rows(under3), expected);

    // (Far + 0.25, 0), radius 2s^2: in the row s down the right end falls 1/(64 s^2) short of
    // a whole number, less than half a unit in the last place there, and every term is exact.
    constexpr std::int64_t S = 600;
    constexpr std::int64_t K = 2 * S * S;
    const Disc wide(Far + 0.25, 0, K);
    ASSERT_TRUE(wide.Row(S, left, right));
    EXPECT_EQ(right, Far + K - 1);
    EXPECT_EQ(left, Far - K + 1);
}

// A pupil of radius 3 shifted 3 from the eye's centre (radius 6) toward the pointer, with the
// position rounded to float like the program's drawing position: no pixel may leave the eye.
TEST(Disc, PupilNeverLeavesTheEye)
{
    const QuarterDisc eye{48 * 4, 94 * 4, 6 * 4};
    std::vector<std::pair<double, double>> directions = {
        {0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1},
    };
    const double diagonal = std::sqrt(0.5);
    for (const double sx : {-1.0, 1.0})
        for (const double sy : {-1.0, 1.0})
            directions.push_back({sx * diagonal, sy * diagonal});
    // From integer pointer offsets as the program divides them by their distance.
    for (const auto& [px, py] : {std::pair{3, 4}, {-5, 12}, {1, 1000000}, {-7, -7}, {2, -1}}) {
        const double distance = std::sqrt(double(px) * px + double(py) * py);
        directions.push_back({px / distance, py / distance});
    }
    constexpr int Angles = 100'000;
    for (int i = 0; i < Angles; ++i) {
        const double angle = 2 * std::numbers::pi * i / Angles;
        directions.push_back({std::cos(angle), std::sin(angle)});
    }

    for (const auto& [dx, dy] : directions) {
        // Both roundings: of the direction and of the drawing position.
        const float fdx = static_cast<float>(dx);
        const float fdy = static_cast<float>(dy);
        const float px = static_cast<float>(48 - 3.0 * fdx);
        const float py = static_cast<float>(94 - 3.0 * fdy);
        const Disc pupil(px, py, 3);
        ASSERT_LE(pupil.Bottom() - pupil.Top(), 7);
        int pixels = 0;
        for (std::int32_t y = pupil.Top(); y <= pupil.Bottom(); ++y) {
            std::int32_t left = 0, right = 0;
            if (!pupil.Row(y, left, right))
                continue;
            ASSERT_LE(right - left, 7);
            pixels += right - left + 1;
            for (std::int32_t x = left; x <= right; ++x)
                ASSERT_TRUE(eye.Belongs(x, y))
                    << "pixel (" << x << ", " << y << ") of the pupil at (" << px << ", " << py << ")";
        }
        ASSERT_GE(pixels, 25) << "pupil at (" << px << ", " << py << ")";  // about 9 pi of them
    }
}

TEST(Disc, InnerRowsAreThePixelsWithFourNeighboursInside)
{
    for (const auto& q : Discs) {
        SCOPED_TRACE(testing::Message() << "centre (" << q.cx4 / 4.0 << ", " << q.cy4 / 4.0
                                        << "), radius " << q.r4 / 4.0);
        const Disc disc = q.Make();
        Pixels expected;
        for (const auto& [x, y] : Rows(disc))
            if (q.Belongs(x - 1, y) && q.Belongs(x + 1, y) && q.Belongs(x, y - 1) && q.Belongs(x, y + 1))
                expected.insert({x, y});
        EXPECT_EQ(InnerRows(disc), expected);

        // Each inner row within its row.
        for (std::int32_t y = disc.Top(); y <= disc.Bottom(); ++y) {
            std::int32_t innerLeft = 0, innerRight = 0, left = 0, right = 0;
            if (disc.InnerRow(y, innerLeft, innerRight)) {
                ASSERT_TRUE(disc.Row(y, left, right)) << y;
                EXPECT_LT(left, innerLeft) << y;
                EXPECT_LT(innerRight, right) << y;
            }
        }
    }
}

TEST(Disc, EyeOutlineIsAClosedRing)
{
    const QuarterDisc q{48 * 4, 94 * 4, 6 * 4};
    const Disc eye = q.Make();
    const Pixels all = Rows(eye);
    const Pixels inner = InnerRows(eye);
    ASSERT_FALSE(inner.empty());
    Pixels outline;
    for (const auto& pixel : all)
        if (!inner.count(pixel))
            outline.insert(pixel);

    // Closed: from outside, no 4-step path reaches the inner pixels without crossing the outline.
    Pixels reached;
    std::vector<std::pair<std::int64_t, std::int64_t>> pending = {{30, 80}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (x < 30 || x > 66 || y < 80 || y > 110 || outline.count({x, y}) || !reached.insert({x, y}).second)
            continue;
        pending.insert(pending.end(), {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}});
    }
    for (const auto& pixel : inner)
        EXPECT_FALSE(reached.count(pixel)) << "(" << pixel.first << ", " << pixel.second << ")";
    // And one pixel thick: every outline pixel touches the outside.
    for (const auto& [x, y] : outline) {
        const bool touches = reached.count({x - 1, y}) || reached.count({x + 1, y}) ||
                             reached.count({x, y - 1}) || reached.count({x, y + 1});
        EXPECT_TRUE(touches) << "(" << x << ", " << y << ")";
    }
}

} // namespace

namespace {

// ---- The spans a circle is drawn with ----

struct SpansCase {
    const char* what;
    QuarterDisc disc;
    bool filled;
    std::int32_t width, height;  // the area drawn into
};

void PrintTo(const SpansCase& c, std::ostream* out)
{
    *out << c.what;
}

class CircleSpans : public testing::TestWithParam<SpansCase> {};

// Drawn in order, outline then inside: the outline colour where the disc has a neighbour outside
// it, the fill (when filled) where all four neighbours belong, nothing else; no list names a
// pixel twice.
TEST_P(CircleSpans, DrawnInOrderPaintTheDiscWithinTheAreaAsOutlineAndInside)
{
    const SpansCase& c = GetParam();
    std::vector<forms::Span> outline, inside;
    forms::CircleSpans(c.disc.Make(), c.filled, c.width, c.height, outline, inside);
    Pixels outlinePixels, insidePixels;
    const auto collect = [&](const std::vector<forms::Span>& spans, Pixels& into) {
        for (const forms::Span& s : spans) {
            ASSERT_GE(s.left, 0);
            ASSERT_LE(s.left, s.right);
            ASSERT_LT(s.right, c.width);
            ASSERT_GE(s.row, 0);
            ASSERT_LT(s.row, c.height);
            for (std::int32_t x = s.left; x <= s.right; ++x)
                EXPECT_TRUE(into.insert({x, s.row}).second) << "twice: " << x << "," << s.row;
        }
    };
    collect(outline, outlinePixels);
    collect(inside, insidePixels);
    Pixels expectedOutline, expectedInside;
    for (std::int64_t y = 0; y < c.height; ++y)
        for (std::int64_t x = 0; x < c.width; ++x) {
            if (!c.disc.Belongs(x, y))
                continue;
            const bool inner = c.disc.Belongs(x - 1, y) && c.disc.Belongs(x + 1, y) && c.disc.Belongs(x, y - 1) &&
                               c.disc.Belongs(x, y + 1);
            if (!inner)
                expectedOutline.insert({x, y});
            else if (c.filled)
                expectedInside.insert({x, y});
        }
    Pixels shownOutline;
    for (const auto& pixel : outlinePixels)
        if (!insidePixels.count(pixel))
            shownOutline.insert(pixel);
    EXPECT_EQ(shownOutline, expectedOutline);
    EXPECT_EQ(insidePixels, expectedInside);
}

INSTANTIATE_TEST_SUITE_P(
    Circles, CircleSpans,
    testing::Values(SpansCase{"filled, inside the area", {20, 16, 12}, true, 12, 10},
                    SpansCase{"transparent, inside the area", {20, 16, 12}, false, 12, 10},
                    SpansCase{"fractional centre and radius", {22, 17, 11}, true, 12, 10},
                    SpansCase{"over the top-left corner", {4, 0, 16}, false, 12, 10},
                    SpansCase{"past the bottom-right corner", {48, 40, 20}, true, 12, 10},
                    SpansCase{"far larger than the area", {24, 20, 4000}, false, 12, 10},
                    SpansCase{"radius 0", {12, 12, 0}, true, 12, 10},
                    SpansCase{"entirely outside", {-200, -200, 40}, true, 12, 10},
                    SpansCase{"an area without rows", {20, 16, 12}, true, 12, 0}),
    testcases::NameFromWhat());

} // namespace
