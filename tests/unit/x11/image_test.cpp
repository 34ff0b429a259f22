// The persistent image and Expose: what the X server shows and what Point reads.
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

} // namespace
