// A form's life, place and scale, and the checks on its properties: the same on every system.
#include "form_testing.h"
#include "forms/errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

namespace {

using namespace formtest;

// ---- Loading ----

TEST(FormsFormLoad, TheFirstAccessOfAnyMemberLoadsOnce)
{
    const forms::FormDefinition definition = Definition(5, 4);
    const std::pair<const char*, std::function<void(forms::Form&)>> members[] = {
        {"hWnd", [](forms::Form& f) { f.hWnd(); }},
        {"Left", [](forms::Form& f) { f.Left(); }},
        {"SetTop", [](forms::Form& f) { f.SetTop(30); }},
        {"Width", [](forms::Form& f) { f.Width(); }},
        {"ScaleMode", [](forms::Form& f) { f.ScaleMode(); }},
        {"ScaleWidth", [](forms::Form& f) { f.ScaleWidth(); }},
        {"AutoRedraw", [](forms::Form& f) { f.SetAutoRedraw(true); }},
        {"Picture", [](forms::Form& f) { f.Picture(); }},
        {"Point", [](forms::Form& f) { f.Point(0, 0); }},
        {"FillColor", [](forms::Form& f) { f.FillColor(); }},
        {"Circle", [](forms::Form& f) { f.Circle(1, 1, 1, 0); }},
    };
    for (const auto& [name, member] : members) {
        EventForm form(definition);
        EXPECT_EQ(form.loads, 0) << name;
        member(form);
        EXPECT_EQ(form.loads, 1) << name;
        const HWND window = form.hWnd();
        form.Left();
        EXPECT_EQ(form.loads, 1) << name;
        // Load already sees its window, without loading again.
        EXPECT_EQ(form.windowAtLoad, window) << name;
        EXPECT_TRUE(Exists(window)) << name;
        EXPECT_FALSE(IsShown(window)) << name;
    }
}

TEST(FormsFormLoad, AFailingLoadEventLeavesAUsableForm)
{
    const forms::FormDefinition definition = Definition(5, 4);
    EventForm form(definition);
    form.fail = true;
    EXPECT_NO_THROW(form.hWnd());
    EXPECT_EQ(form.loads, 1);
    EXPECT_TRUE(Exists(form.hWnd()));
    EXPECT_EQ(form.ScaleWidth(), 5);
}

TEST(FormsFormLoad, AMissingPictureOrAnInvalidScaleModeFailsTheLoad)
{
    forms::FormDefinition missingPicture = Definition(5, 4);
    missingPicture.Picture = L"NO_SUCH_PICTURE";
    forms::FormDefinition badScale = Definition(5, 4);
    badScale.ScaleMode = 2;
    for (const forms::FormDefinition* d : {&missingPicture, &badScale}) {
        EventForm form(*d);
        EXPECT_THROW(form.hWnd(), forms::Error);
        EXPECT_EQ(form.loads, 0);
    }
}

TEST(FormsFormLoad, TheFormTakesItsWindowWithIt)
{
    const forms::FormDefinition definition = Definition(5, 4);
    HWND window = nullptr;
    {
        forms::Form form(definition);
        window = form.hWnd();
        ASSERT_TRUE(Exists(window));
    }
    EXPECT_FALSE(Exists(window));
}

// Another window stays, so that the program goes on.
TEST(FormsFormLoad, ClosedByTheUserTheWindowGoesAndTheFormLoadsAnewWhenNextUsed)
{
    const forms::FormDefinition definition = Definition(5, 4);
    EventForm form(definition);
    forms::Form other(definition);
    other.hWnd();
    const HWND first = form.hWnd();
    CloseAsTheUserDoes(form);
    EXPECT_FALSE(Exists(first));
    EXPECT_EQ(form.loads, 1) << "not before it is used";

    const HWND second = form.hWnd();
    EXPECT_TRUE(Exists(second));
    EXPECT_EQ(form.loads, 2);
    EXPECT_EQ(form.ScaleWidth(), 5);
}

// ---- Position ----

TEST(FormsFormPosition, LeftAndTopGoInWholePixelsAndReadBackInTwips)
{
    const struct {
        float twips;
        LONG pixels;
    } cases[] = {{345, 23}, {-150, -10}, {337.5f, 22}, {352.5f, 24}, {7, 0}, {0, 0}, {-6000, -400}};
    for (const bool shown : {false, true}) {
        const forms::FormDefinition d = Definition(5, 4, 240, 300);
        forms::Form form(d);
        if (shown)
            ShowAndPaint(form);
        for (const auto& c : cases) {
            // 300 and 100 pixels more: the window's place on the screen.
            form.SetLeft(c.twips + 4500);
            form.SetTop(c.twips + 1500);
            const RECT expected{c.pixels + 300, c.pixels + 100, c.pixels + 305, c.pixels + 104};
            RECT r{};
            ASSERT_TRUE(GetWindowRect(form.hWnd(), &r));
            EXPECT_EQ(r.left, expected.left) << c.twips << " shown " << shown;
            EXPECT_EQ(r.top, expected.top) << c.twips << " shown " << shown;
            EXPECT_EQ(r.right - r.left, 5) << "the size stays";
            EXPECT_EQ(r.bottom - r.top, 4) << "the size stays";
            EXPECT_EQ(form.Left(), static_cast<float>(c.pixels + 300) * Twips) << c.twips << " shown " << shown;
            EXPECT_EQ(form.Top(), static_cast<float>(c.pixels + 100) * Twips) << c.twips << " shown " << shown;
            // The window system agrees.
            const RECT s = ScreenRect(form);
            EXPECT_EQ(s.left, expected.left) << c.twips << " shown " << shown;
            EXPECT_EQ(s.top, expected.top) << c.twips << " shown " << shown;
            EXPECT_EQ(s.right, expected.right) << c.twips << " shown " << shown;
            EXPECT_EQ(s.bottom, expected.bottom) << c.twips << " shown " << shown;
        }
    }
}

TEST(FormsFormPosition, APositionOutOfRangeRaisesAndLeavesTheWindowWhereItIs)
{
    const forms::FormDefinition d = Definition(5, 4);
    forms::Form form(d);
    form.SetLeft(675);
    form.SetTop(345);
    for (const float bad : {1e12f, -1e12f, 2147483648.0f * Twips, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_THROW(form.SetTop(bad), forms::Error) << bad;
        EXPECT_THROW(form.SetLeft(bad), forms::Error) << bad;
        EXPECT_EQ(form.Top(), 345) << bad;
        EXPECT_EQ(form.Left(), 675) << bad;
    }
}

struct ReachCase {
    const char* what;
    LONG left, top;  // from the work area's left and top; from its right or bottom where `from*End`
    bool fromRight = false, fromBottom = false;
    bool stays = true;
};

const ReachCase Reaches[] = {
    {"far above and to the left, past what a window system can place", -100000, -100000, false, false, false},
    {"just past the right edge", 0, 500, true, false, false},
    {"just below the bottom edge", 500, 0, false, true, false},
    {"partly over the left edge", -3, 520},
    {"two rows over the bottom edge, too few to grab", 540, -2, false, true, false},
    {"partly over the right edge, enough to grab", -22, 400, true, false},
    {"inside", 560, 300},
};

// One window for all, each case moving it on from the last: without a window manager Wine takes
// two seconds to take down a window that was once activated, as Show does. Only the first case
// starts hidden.
TEST(FormsFormShow, BringsAWindowNoMonitorShowsIntoTheWorkAreaAndNoOtherOne)
{
    const RECT work = PrimaryWorkArea();
    const forms::FormDefinition d = Definition(30, 20);
    forms::Form form(d);
    for (const ReachCase& c : Reaches) {
        const LONG left = (c.fromRight ? work.right : work.left) + c.left;
        const LONG top = (c.fromBottom ? work.bottom : work.top) + c.top;
        form.SetLeft(static_cast<float>(left) * Twips);
        form.SetTop(static_cast<float>(top) * Twips);
        form.Show();
        EXPECT_TRUE(PumpUntil([&] { return IsShown(form.hWnd()); }, milliseconds(3000))) << c.what;
        RECT r{};
        ASSERT_TRUE(GetWindowRect(form.hWnd(), &r)) << c.what;
        EXPECT_EQ(r.right - r.left, 30) << c.what;
        EXPECT_EQ(r.bottom - r.top, 20) << c.what;
        if (c.stays) {
            EXPECT_EQ(r.left, left) << c.what;
            EXPECT_EQ(r.top, top) << c.what;
        } else {
            EXPECT_GE(r.left, work.left) << c.what;
            EXPECT_GE(r.top, work.top) << c.what;
            EXPECT_LE(r.right, work.right) << c.what;
            EXPECT_LE(r.bottom, work.bottom) << c.what;
        }
        const RECT s = ScreenRect(form);
        EXPECT_EQ(s.left, r.left) << c.what << ": the window system agrees";
        EXPECT_EQ(s.top, r.top) << c.what << ": the window system agrees";
    }
}

TEST(FormsFormShow, JudgesTheFaceItsRegionLeavesNotTheWindowsRectangle)
{
    const RECT work = PrimaryWorkArea();
    const struct {
        const char* what;
        LONG left;
        bool stays;
    } cases[] = {
        // The face is the window's left third: 10 columns of 20 rows.
        {"the window over the left edge, its face beyond it", work.left - 22, false},
        {"the window over the right edge, its face in view", work.right - 25, true},
        {"over the left edge, five columns of the face in view", work.left - 5, false},
    };
    const forms::FormDefinition d = Definition(30, 20);
    forms::Form form(d);
    ASSERT_NE(SetWindowRgn(form.hWnd(), CreateRectRgn(0, 0, 10, 20), TRUE), 0);
    for (const auto& c : cases) {
        form.SetLeft(static_cast<float>(c.left) * Twips);
        form.SetTop(static_cast<float>(work.top + 10) * Twips);
        form.Show();
        EXPECT_TRUE(PumpUntil([&] { return IsShown(form.hWnd()); }, milliseconds(3000))) << c.what;
        const RECT r = ScreenRect(form);
        EXPECT_EQ(r.top, work.top + 10) << c.what;
        EXPECT_EQ(r.left, c.stays ? c.left : work.left) << c.what;
    }
}

// ---- Scale ----

TEST(FormsFormScale, SizesPointsAndPressesAreInTheScaleModesUnit)
{
    forms::FormDefinition d = Definition(5, 4);
    d.AutoRedraw = true;
    d.BackColor = 0x0000FF;
    EventForm form(d);
    form.SetFillColor(0x00FF00);
    form.Circle(3, 2, 0, 0x00FF00);  // one pixel, at (3, 2)

    EXPECT_EQ(form.ScaleMode(), forms::ScalePixels);
    EXPECT_EQ(form.ScaleWidth(), 5);
    EXPECT_EQ(form.ScaleHeight(), 4);
    EXPECT_EQ(form.Point(3, 2), 0x00FF00u);

    form.SetScaleMode(forms::ScaleTwips);
    EXPECT_EQ(form.ScaleMode(), forms::ScaleTwips);
    EXPECT_EQ(form.ScaleWidth(), 5 * Twips);
    EXPECT_EQ(form.ScaleHeight(), 4 * Twips);
    EXPECT_EQ(form.Point(3 * Twips, 2 * Twips), 0x00FF00u);
    EXPECT_EQ(form.Point(3 * Twips + 7, 2 * Twips - 7), 0x00FF00u) << "rounds to the nearest pixel";
    EXPECT_EQ(form.Point(3, 2), 0x0000FFu) << "pixel (0, 0)";
    Press(form, Button::Left, {}, 2, 3);
    Press(form, Button::Right, {.shift = true, .control = true, .alt = true}, 4, 5);
    EXPECT_EQ(form.presses, (std::vector<Pressed>{{1, 0, 2 * Twips, 3 * Twips}, {2, 7, 4 * Twips, 5 * Twips}}));
}

TEST(FormsFormScale, OnlyTwipsAndPixelsAreSupported)
{
    const forms::FormDefinition d = Definition(5, 4);
    forms::Form form(d);
    for (const std::int16_t mode : {std::int16_t{0}, std::int16_t{2}, std::int16_t{4}, std::int16_t{5}, std::int16_t{7},
                                    std::int16_t{-1}}) {
        EXPECT_THROW(form.SetScaleMode(mode), forms::Error) << mode;
        EXPECT_EQ(form.ScaleMode(), forms::ScalePixels) << mode;
    }
}

} // namespace
