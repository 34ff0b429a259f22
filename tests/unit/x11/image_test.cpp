// The persistent image, circles and Expose: what the X server shows and what Point reads.
#include "support.h"

namespace {

using namespace x11test;

TEST(X11Image, PointReadsThePersistentImageInMemoryWhileTheWindowIsUnmapped)
{
    forms::FormDefinition d = Definition(5, 4);
    d.AutoRedraw = true;
    forms::Form form(d);
    form.SetPicture(TestPicture());
    form.SetFillColor(Fill);
    form.Circle(4, 3, 0, Outline);
    ASSERT_FALSE(Viewable(IdOf(form)));
    std::vector<forms::Color> expected;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            expected.push_back(x == 4 && y == 3 ? Outline : Bare(x, y));
    EXPECT_EQ(Points(form, 5, 4), expected);
    for (const auto& [x, y] : {std::pair{-1.0f, 0.0f}, {0.0f, -1.0f}, {5.0f, 0.0f}, {0.0f, 4.0f}, {4.6f, 3.0f}})
        EXPECT_EQ(form.Point(x, y), NoColor) << x << "," << y;
}

// ---- Circles ----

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

class X11Circle : public testing::TestWithParam<CircleCase> {};

// In the image with AutoRedraw, and on the window itself without: each pixel as the disc has it.
TEST_P(X11Circle, PaintsExactlyTheDiscsPixelsInOutlineAndFillColour)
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
            ShowAndPaint(form);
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

INSTANTIATE_TEST_SUITE_P(Discs, X11Circle, testing::ValuesIn(Discs),
                         [](const testing::TestParamInfo<CircleCase>& param) {
                             return "Case" + std::to_string(param.index);
                         });

TEST(X11CircleColours, AreExactInTheImageAndOnTheWindow)
{
    for (const bool autoRedraw : {true, false}) {
        forms::FormDefinition d = Definition(12, 10, 240, 300);
        d.AutoRedraw = autoRedraw;
        forms::Form form(d);
        if (!autoRedraw)
            ShowAndPaint(form);
        for (const forms::Color color : {0xFFF8F8u, 0x000001u, 0x010000u, 0xFEFFFEu, 0x7F807Fu}) {
            form.SetFillColor(color ^ 0x010101u);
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

// Expose repaints the persistent image, or without one the bare picture, which Point then reads.
TEST(X11Image, AnExposedWindowShowsTheImageOrElseTheBarePicture)
{
    for (const bool autoRedraw : {true, false}) {
        forms::FormDefinition d = Definition(8, 6, 260, 300);
        d.AutoRedraw = autoRedraw;
        forms::Form form(d);
        form.SetPicture(TestPicture());
        ShowAndPaint(form);
        EXPECT_EQ(OnScreen(form, 8, 6)[1 * 8 + 1], Bare(1, 1)) << autoRedraw;
        EXPECT_EQ(OnScreen(form, 8, 6)[4 * 8 + 6], Back) << autoRedraw;

        form.Circle(1, 1, 0, Outline);
        EXPECT_EQ(OnScreen(form, 8, 6)[1 * 8 + 1], Outline) << autoRedraw;

        XClearArea(Server(), IdOf(form), 0, 0, 0, 0, True);  // an Expose of the whole window
        Settle();
        forms::DoEvents();
        const forms::Color shown = autoRedraw ? Outline : Bare(1, 1);
        EXPECT_EQ(OnScreen(form, 8, 6)[1 * 8 + 1], shown) << autoRedraw;
        EXPECT_EQ(form.Point(1, 1), shown) << autoRedraw;
    }
}

TEST(X11Image, WhatExposeShowsIsWhatPointReadsInEveryRowOfALargePicture)
{
    // 225 rows: the server's copy of the bare picture goes up in many pieces, the last of one row.
    // Where no other test's window comes: one over it would show in its pixels.
    forms::FormDefinition d = Definition(150, 225, 1000, 750);
    d.Picture = L"FACE";
    forms::Form form(d);
    ShowAndPaint(form);
    XClearArea(Server(), IdOf(form), 0, 0, 0, 0, True);
    Settle();
    forms::DoEvents();
    const std::vector<forms::Color> shown = OnScreen(form, 150, 225), read = Points(form, 150, 225);
    ASSERT_EQ(shown.size(), read.size());
    const auto differs = std::mismatch(shown.begin(), shown.end(), read.begin());
    EXPECT_TRUE(differs.first == shown.end()) << "first at row " << (differs.first - shown.begin()) / 150;
    EXPECT_NE(shown[130 * 150 + 75], 0u) << "the face itself, not only the black around it";
}

TEST(X11Image, FollowsTheClientAreaWhenTheWindowIsResizedAndKeepsTheDrawing)
{
    forms::FormDefinition d = Definition(120, 80);
    d.AutoRedraw = true;
    forms::Form form(d);
    form.Circle(2, 2, 0, Outline);
    const HWND window = form.hWnd();
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 130, 85, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(form.ScaleWidth(), 130);
    EXPECT_EQ(form.ScaleHeight(), 85);
    EXPECT_EQ(form.Point(125, 82), Back);
    EXPECT_EQ(form.Point(2, 2), Outline);
    Window root = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(Server(), IdOf(form), &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(width, 130u);
    EXPECT_EQ(height, 85u);

    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 100, 70, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(form.Point(100, 69), NoColor);
    EXPECT_EQ(form.Point(99, 69), Back);
    EXPECT_EQ(form.Point(2, 2), Outline);
}

TEST(X11Cost, ATickAllocatesNothing)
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
        form.Circle(48, 94, 6, Outline);
        const int before = allocations;
        for (int i = 0; i < 20; ++i) {
            GetWindowRect(form.hWnd(), &rect);
            GetCursorPos(&pointer);
            form.Circle(48, 94, 6, Outline);
            form.Circle(static_cast<float>(45 + i % 6), 94, 3, 0);
            form.Circle(75, 100, 1e9f, Outline);  // more spans than the batch holds
        }
        EXPECT_EQ(allocations, before) << autoRedraw;
    }
}

} // namespace
