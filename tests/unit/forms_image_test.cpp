// The persistent image: what Point reads while the window is hidden, AutoRedraw, the picture, a
// resize, and what the window shows when painted afresh. The same on every system.
#include "form_testing.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace formtest;

forms::FormDefinition WithAutoRedraw(int width, int height, bool autoRedraw, float left = 0, float top = 0)
{
    forms::FormDefinition d = Definition(width, height, left, top);
    d.AutoRedraw = autoRedraw;
    return d;
}

std::vector<forms::Color> BarePixels(int width, int height)
{
    std::vector<forms::Color> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(Bare(x, y));
    return pixels;
}

TEST(FormsImage, HoldsPictureBackgroundAndDrawingWhileTheWindowIsHidden)
{
    const forms::FormDefinition definition = WithAutoRedraw(5, 4, true);
    forms::Form form(definition);
    form.SetPicture(TestPicture());
    ASSERT_FALSE(IsShown(form.hWnd()));
    EXPECT_EQ(Points(form, 5, 4), BarePixels(5, 4));

    const struct {
        float x, y;
        forms::Color expected;
    } edges[] = {
        {-1, 0, NoColor}, {0, -1, NoColor}, {5, 0, NoColor}, {0, 4, NoColor}, {-0.6f, 0, NoColor}, {4.6f, 3, NoColor},
        {-0.5f, 0, 0x0000FF},   // a half rounds to the even neighbour, here 0
        {2.5f, 0.5f, 0xFF0000},  // (2, 0)
        {1.5f, 0, 0xFF0000},     // (2, 0)
        {4.4f, 3.4f, Back},
    };
    for (const auto& e : edges)
        EXPECT_EQ(form.Point(e.x, e.y), e.expected) << e.x << "," << e.y;

    form.SetFillColor(Fill);
    form.Circle(4, 3, 0, Outline);
    std::vector<forms::Color> expected = BarePixels(5, 4);
    expected[3 * 5 + 4] = Outline;
    EXPECT_EQ(Points(form, 5, 4), expected);
    EXPECT_FALSE(IsShown(form.hWnd()));
}

TEST(FormsImage, AnEmptyClientAreaHasNoPixels)
{
    const forms::FormDefinition definition = WithAutoRedraw(0, 3, true);
    forms::Form form(definition);
    form.SetPicture(TestPicture());
    form.Circle(0, 0, 5, Outline);
    EXPECT_EQ(form.Point(0, 0), NoColor);
    EXPECT_TRUE(form.AutoRedraw());
}

TEST(FormsImage, TurningAutoRedrawOnStartsFromTheBarePicture)
{
    const forms::FormDefinition definition = WithAutoRedraw(5, 4, false);
    forms::Form form(definition);
    form.SetPicture(TestPicture());
    EXPECT_FALSE(form.AutoRedraw());

    form.SetAutoRedraw(true);
    EXPECT_TRUE(form.AutoRedraw());
    EXPECT_EQ(Points(form, 5, 4), BarePixels(5, 4));

    form.Circle(4, 3, 0, Outline);
    form.SetAutoRedraw(true);  // already on: the drawing stays
    EXPECT_EQ(form.Point(4, 3), Outline);

    form.SetAutoRedraw(false);
    form.SetAutoRedraw(true);
    EXPECT_EQ(form.Point(4, 3), Back);
}

TEST(FormsImage, ANewPictureReplacesImageAndDrawing)
{
    const forms::FormDefinition definition = WithAutoRedraw(5, 4, true);
    forms::Form form(definition);
    EXPECT_EQ(form.Picture().Handle(), 0u);
    form.SetPicture(TestPicture());
    const std::uint32_t handle = form.Picture().Handle();
    EXPECT_NE(handle, 0u);
    form.Circle(1, 1, 0, Outline);

    const forms::Color one = 0x445566;
    form.SetPicture(forms::Picture::FromPixels(1, 1, std::vector<forms::Color>{one}));
    EXPECT_NE(form.Picture().Handle(), handle);
    EXPECT_EQ(form.Picture().Width(), 1);
    EXPECT_EQ(form.Point(0, 0), one);
    EXPECT_EQ(form.Point(1, 0), Back);
    EXPECT_EQ(form.Point(1, 1), Back) << "the drawing went with the old picture";

    form.SetPicture(forms::Picture());
    EXPECT_EQ(form.Picture().Handle(), 0u);
    EXPECT_EQ(form.Point(0, 0), Back);
}

// With a frame, where the system has one, and without: the client area is what counts. Large
// enough that the smaller size stays above the least a framed window may have.
TEST(FormsImage, FollowsTheClientAreaWhenTheWindowIsResizedAndKeepsTheDrawing)
{
    constexpr int width = 220, height = 160;
    for (const std::int16_t border : {forms::BorderNone, forms::BorderSizable}) {
        forms::FormDefinition definition = WithAutoRedraw(width, height, true);
        definition.BorderStyle = border;
        forms::Form form(definition);
        form.Circle(2, 2, 0, Outline);
        RECT before{};
        ASSERT_TRUE(GetWindowRect(form.hWnd(), &before));
        const int outerWidth = before.right - before.left, outerHeight = before.bottom - before.top;

        ASSERT_TRUE(SetWindowPos(form.hWnd(), nullptr, 0, 0, outerWidth + 10, outerHeight + 5, SWP_NOMOVE | SWP_NOZORDER))
            << border;
        EXPECT_EQ(form.ScaleWidth(), width + 10) << border;
        EXPECT_EQ(form.ScaleHeight(), height + 5) << border;
        EXPECT_EQ(ClientSizeOnScreen(form), (Size{width + 10, height + 5})) << border;
        EXPECT_EQ(form.Point(width + 5, height + 2), Back) << border;
        EXPECT_EQ(form.Point(2, 2), Outline) << border;

        ASSERT_TRUE(SetWindowPos(form.hWnd(), nullptr, 0, 0, outerWidth - 20, outerHeight - 10, SWP_NOMOVE | SWP_NOZORDER))
            << border;
        constexpr int narrower = width - 20, lower = height - 10;
        EXPECT_EQ(ClientSizeOnScreen(form), (Size{narrower, lower})) << border;
        EXPECT_EQ(form.Point(narrower, lower - 1), NoColor) << border;
        EXPECT_EQ(form.Point(narrower - 1, lower), NoColor) << border;
        EXPECT_EQ(form.Point(narrower, lower), NoColor) << border;
        EXPECT_EQ(form.Point(narrower - 1, lower - 1), Back) << border;
        EXPECT_EQ(form.Point(2, 2), Outline) << border;
    }
}

// Painted afresh (Expose, WM_PAINT), the window shows the persistent image, or without one the
// bare picture, which Point then reads.
TEST(FormsImage, TheWindowShowsThePersistentImageOrElseTheBarePicture)
{
    for (const bool autoRedraw : {true, false}) {
        const forms::FormDefinition definition = WithAutoRedraw(8, 6, autoRedraw, 260, 300);
        forms::Form form(definition);
        form.SetPicture(TestPicture());
        ShowAndPaint(form);
        // A pixel of the picture's that differs from the outline colour.
        ASSERT_NE(Bare(2, 1), Outline);
        EXPECT_EQ(OnScreen(form, 8, 6)[1 * 8 + 2], Bare(2, 1)) << autoRedraw;
        EXPECT_EQ(OnScreen(form, 8, 6)[4 * 8 + 6], Back) << autoRedraw;

        form.Circle(2, 1, 0, Outline);
        EXPECT_EQ(OnScreen(form, 8, 6)[1 * 8 + 2], Outline) << autoRedraw;
        EXPECT_EQ(form.Point(2, 1), Outline) << autoRedraw;

        Repaint(form);
        const forms::Color shown = autoRedraw ? Outline : Bare(2, 1);
        EXPECT_EQ(OnScreen(form, 8, 6)[1 * 8 + 2], shown) << autoRedraw;
        EXPECT_EQ(form.Point(2, 1), shown) << autoRedraw;
    }
}

} // namespace
