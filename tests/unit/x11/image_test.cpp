// Expose of a large picture: what the X server shows and what Point reads.
#include "support.h"

namespace {

using namespace x11test;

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

} // namespace
