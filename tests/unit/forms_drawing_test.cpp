// Circles on a form, in the persistent image and on the window itself: the same on every system.
#include "form_testing.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <ios>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace formtest;

struct CircleCase {
    const char* what;
    double x, y, radius;  // in the scale mode's unit
    std::int16_t fillStyle = forms::FillSolid;
    std::int16_t scaleMode = forms::ScalePixels;
};

const double NaN = std::numeric_limits<double>::quiet_NaN();

const CircleCase Discs[] = {
    {"inside", 5, 4, 3},
    {"fractional centre and radius", 5.5, 4.25, 2.7},
    {"a transparent fill leaves the inside", 5, 4, 3, forms::FillTransparent},
    {"over the top-left corner and the picture", 1, 0, 4},
    {"past the bottom-right corner", 12, 10, 5},
    {"radius 0: the centre pixel alone", 3, 3, 0},
    {"between pixels and too small to reach one", 3.5, 3.5, 0.5},
    {"far larger than the window: all fill", 6, 5, 1e9},
    {"entirely outside", -50, -50, 10},
    {"a centre that is no number", NaN, 4, 3},
    {"in twips", 5 * Twips, 4 * Twips, 3 * Twips, forms::FillSolid, forms::ScaleTwips},
};

// Windows on the screen lie apart, so that test processes running side by side never cover one
// another's: each case has a column of its own along the root's row 300.
int Column(const CircleCase& c)
{
    int index = 0;
    while (std::string(Discs[index].what) != c.what)
        ++index;
    return 20 + 20 * index;
}

void PrintTo(const CircleCase& c, std::ostream* out)
{
    *out << c.what;
}

// A pixel belongs to the disc when its distance from the centre is at most the radius; it is
// outline unless its four neighbours belong too.
forms::Color Expected(const CircleCase& c, int x, int y)
{
    const double unit = c.scaleMode == forms::ScaleTwips ? Twips : 1;
    const double cx = c.x / unit, cy = c.y / unit, r = c.radius / unit;
    const auto inside = [&](int px, int py) {
        const double dx = px - cx, dy = py - cy;
        return dx * dx + dy * dy <= r * r;
    };
    if (!inside(x, y))
        return Bare(x, y);
    if (!(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1)))
        return Outline;
    return c.fillStyle == forms::FillSolid ? Fill : Bare(x, y);
}

class FormsCircle : public testing::TestWithParam<CircleCase> {};

// In the image with AutoRedraw, and on the window itself without: each pixel as the disc has it.
TEST_P(FormsCircle, PaintsExactlyTheDiscsPixelsInOutlineAndFillColour)
{
    const CircleCase& c = GetParam();
    constexpr int width = 12, height = 10;
    for (const bool autoRedraw : {true, false}) {
        forms::FormDefinition d = Definition(width, height, static_cast<float>(Column(c)), 300);
        d.FillStyle = c.fillStyle;
        d.ScaleMode = c.scaleMode;
        d.AutoRedraw = autoRedraw;
        forms::Form form(d);
        form.SetPicture(TestPicture());
        if (!autoRedraw)
            ShowAndPaint(form);  // the drawing goes to the window itself
        form.SetFillColor(Fill);
        form.Circle(static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.radius), Outline);

        std::vector<forms::Color> expected;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                expected.push_back(Expected(c, x, y));
        form.SetScaleMode(forms::ScalePixels);
        EXPECT_EQ(Points(form, width, height), expected) << (autoRedraw ? "in the image" : "read back");
        if (!autoRedraw) {
            EXPECT_EQ(OnScreen(form, width, height), expected) << "on the window";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Discs, FormsCircle, testing::ValuesIn(Discs), NameFromWhat());

TEST(FormsCircleColours, AreExactInTheImageAndOnTheWindowAndTheFillColourReadsBack)
{
    for (const bool autoRedraw : {true, false}) {
        forms::FormDefinition d = Definition(12, 10, 240, 300);
        d.AutoRedraw = autoRedraw;
        forms::Form form(d);
        EXPECT_EQ(form.FillColor(), 0u);
        if (!autoRedraw)
            ShowAndPaint(form);
        for (const forms::Color color : {0xFFF8F8u, 0x000001u, 0x010000u, 0xFEFFFEu, 0x7F807Fu}) {
            form.SetFillColor(color ^ 0x010101u);
            EXPECT_EQ(form.FillColor(), color ^ 0x010101u);
            form.Circle(5, 5, 3, color | 0xAB000000u);  // the high byte is no colour
            EXPECT_EQ(form.Point(5, 2), color) << std::hex << color;
            EXPECT_EQ(form.Point(5, 5), color ^ 0x010101u) << std::hex << color;
            if (!autoRedraw) {
                const auto screen = OnScreen(form, 12, 10);
                EXPECT_EQ(screen[2 * 12 + 5], color) << std::hex << color;
                EXPECT_EQ(screen[5 * 12 + 5], color ^ 0x010101u) << std::hex << color;
            }
        }
    }
}

// What the face does every tick: read where it is and where the pointer is, draw the eyes.
TEST(FormsCircleCost, ATickAllocatesNothing)
{
    for (const bool autoRedraw : {true, false}) {
        forms::FormDefinition d = Definition(150, 225, 300, 350);
        d.AutoRedraw = autoRedraw;
        forms::Form form(d);
        form.SetFillColor(Fill);
        if (!autoRedraw)
            ShowAndPaint(form);
        RECT rect{};
        POINT pointer{};
        form.Circle(48, 94, 6, Outline);  // the first access loads the form, which may allocate
        const int before = allocations;
        for (int i = 0; i < 20; ++i) {
            GetWindowRect(form.hWnd(), &rect);
            GetCursorPos(&pointer);
            form.Circle(48, 94, 6, Outline);
            form.Circle(static_cast<float>(45 + i % 6), 94, 3, 0);
            form.Circle(75, 100, 1e9f, Outline);  // more spans than a batch holds
        }
        EXPECT_EQ(allocations, before) << autoRedraw;
    }
}

} // namespace
