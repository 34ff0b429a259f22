#include "forms/form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <ostream>
#include <vector>

namespace {

constexpr float Twips = 15;
constexpr forms::Color Back = 0x336699;
constexpr forms::Color None = 0xFFFFFFFF;
constexpr forms::Color Outline = 0xFFF8F8;
constexpr forms::Color Fill = 0x010203;

// 3 x 2 pixels, smaller than every client area here, so the background shows beside it.
const std::vector<forms::Color> PictureColors = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFF8F8, 0x000001};

forms::Picture TestPicture()
{
    return forms::Picture::FromPixels(3, 2, PictureColors);
}

forms::FormDefinition Definition(int width, int height, bool autoRedraw)
{
    forms::FormDefinition d;
    d.BorderStyle = forms::BorderNone;
    d.ClientWidth = static_cast<float>(width) * Twips;
    d.ClientHeight = static_cast<float>(height) * Twips;
    d.ScaleMode = forms::ScalePixels;
    d.FillStyle = forms::FillSolid;
    d.AutoRedraw = autoRedraw;
    d.BackColor = Back;
    d.ShowInTaskbar = false;
    return d;
}

// What the bare picture on the background shows at (x, y).
forms::Color Bare(int x, int y)
{
    return x < 3 && y < 2 ? PictureColors[static_cast<std::size_t>(y * 3 + x)] : Back;
}

std::vector<forms::Color> AllPixels(forms::Form& form, int width, int height)
{
    std::vector<forms::Color> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(form.Point(static_cast<float>(x), static_cast<float>(y)));
    return pixels;
}

std::vector<forms::Color> BarePixels(int width, int height)
{
    std::vector<forms::Color> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(Bare(x, y));
    return pixels;
}

forms::Color OnScreen(HWND window, int x, int y)
{
    const HDC dc = GetDC(window);
    const COLORREF color = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return color;
}

// Visible but not activated: without a window manager Wine takes seconds to take down a
// window that was activated, as Show does.
void ShowQuietly(forms::Form& form)
{
    ShowWindow(form.hWnd(), SW_SHOWNOACTIVATE);
    UpdateWindow(form.hWnd());
}

void Repaint(HWND window)
{
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

TEST(FormsImage, HoldsPictureAndBackgroundWhileTheWindowIsHidden)
{
    const forms::FormDefinition definition = Definition(5, 4, true);
    forms::Form form(definition);
    form.SetPicture(TestPicture());
    ASSERT_FALSE(IsWindowVisible(form.hWnd()));
    EXPECT_EQ(AllPixels(form, 5, 4), BarePixels(5, 4));

    const struct {
        float x, y;
        forms::Color expected;
    } edges[] = {
        {-1, 0, None}, {0, -1, None}, {5, 0, None}, {0, 4, None}, {-0.6f, 0, None}, {4.6f, 3, None},
        {-0.5f, 0, 0x0000FF},   // a half rounds to the even neighbour, here 0
        {2.5f, 0.5f, 0xFF0000},  // (2, 0)
        {1.5f, 0, 0xFF0000},     // (2, 0)
        {4.4f, 3.4f, Back},
    };
    for (const auto& e : edges)
        EXPECT_EQ(form.Point(e.x, e.y), e.expected) << e.x << "," << e.y;
}

TEST(FormsImage, AnEmptyClientAreaHasNoPixels)
{
    const forms::FormDefinition definition = Definition(0, 3, true);
    forms::Form form(definition);
    form.SetPicture(TestPicture());
    form.Circle(0, 0, 5, Outline);
    EXPECT_EQ(form.Point(0, 0), None);
    EXPECT_TRUE(form.AutoRedraw());
}

TEST(FormsImage, TurningAutoRedrawOnStartsFromTheBarePicture)
{
    const forms::FormDefinition definition = Definition(5, 4, false);
    forms::Form form(definition);
    form.SetPicture(TestPicture());
    EXPECT_FALSE(form.AutoRedraw());

    form.SetAutoRedraw(true);
    EXPECT_TRUE(form.AutoRedraw());
    EXPECT_EQ(AllPixels(form, 5, 4), BarePixels(5, 4));

    form.Circle(4, 3, 0, Outline);
    form.SetAutoRedraw(true);  // already on: the drawing stays
    EXPECT_EQ(form.Point(4, 3), Outline);

    form.SetAutoRedraw(false);
    form.SetAutoRedraw(true);
    EXPECT_EQ(form.Point(4, 3), Back);
}

TEST(FormsImage, ANewPictureReplacesImageAndDrawing)
{
    const forms::FormDefinition definition = Definition(5, 4, true);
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

TEST(FormsImage, FollowsTheClientAreaWhenTheWindowIsResizedAndKeepsTheDrawing)
{
    forms::FormDefinition definition = Definition(120, 80, true);
    definition.BorderStyle = forms::BorderSizable;
    forms::Form form(definition);
    form.Circle(2, 2, 0, Outline);
    const RECT before = [&] {
        RECT r{};
        GetWindowRect(form.hWnd(), &r);
        return r;
    }();
    const int outerWidth = before.right - before.left, outerHeight = before.bottom - before.top;

    SetWindowPos(form.hWnd(), nullptr, 0, 0, outerWidth + 10, outerHeight + 5, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(form.ScaleWidth(), 130);
    EXPECT_EQ(form.ScaleHeight(), 85);
    EXPECT_EQ(form.Point(125, 82), Back);
    EXPECT_EQ(form.Point(2, 2), Outline);

    SetWindowPos(form.hWnd(), nullptr, 0, 0, outerWidth - 20, outerHeight - 10, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(form.Point(100, 70), None);
    EXPECT_EQ(form.Point(99, 69), Back);
    EXPECT_EQ(form.Point(2, 2), Outline);
}

TEST(FormsImage, TheWindowShowsThePersistentImageOrElseTheBarePicture)
{
    for (const bool autoRedraw : {true, false}) {
        const forms::FormDefinition definition = Definition(8, 6, autoRedraw);
        forms::Form form(definition);
        form.SetPicture(TestPicture());
        ShowQuietly(form);
        const HWND window = form.hWnd();
        EXPECT_EQ(OnScreen(window, 1, 1), Bare(1, 1)) << autoRedraw;
        EXPECT_EQ(OnScreen(window, 6, 4), Back) << autoRedraw;

        form.Circle(1, 1, 0, Outline);
        UpdateWindow(window);
        EXPECT_EQ(OnScreen(window, 1, 1), Outline) << autoRedraw;
        EXPECT_EQ(form.Point(1, 1), Outline) << autoRedraw;

        // Painted afresh, the window shows the image again, or the bare picture without one.
        Repaint(window);
        EXPECT_EQ(OnScreen(window, 1, 1), autoRedraw ? Outline : Bare(1, 1)) << autoRedraw;
        EXPECT_EQ(form.Point(1, 1), autoRedraw ? Outline : Bare(1, 1)) << autoRedraw;
    }
}

} // namespace
