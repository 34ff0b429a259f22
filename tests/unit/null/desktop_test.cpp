// Monitors that a test sets: where Show brings a window that no monitor shows, and what the
// program reads of the primary one.
#include "form_testing.h"
#include "forms/null/null_platform.h"

#include <gtest/gtest.h>

namespace {

using namespace formtest;
namespace null = forms::null;

// The primary on the right, a second one to the left of it and higher, each with a panel.
const std::vector<forms::platform::Monitor> TwoMonitors = {
    {{0, 0, 1280, 1024}, {0, 30, 1280, 1024}, true},
    {{-1024, -300, 0, 468}, {-1024, -300, 0, 440}, false},
};

TEST(NullDesktop, ShowBringsAWindowIntoTheWorkAreaOfTheMonitorNearestIt)
{
    null::SetMonitors(TwoMonitors);
    const struct {
        const char* what;
        LONG left, top;
        RECT expected;
    } cases[] = {
        {"past the second monitor's left edge", -1100, 100, {-1024, 100, -994, 120}},
        {"below the second monitor, under its panel", -500, 430, {-500, 420, -470, 440}},
        {"above the primary, behind its panel", 600, -50, {600, 30, 630, 50}},
        {"on the second monitor, where nothing moves it", -700, -250, {-700, -250, -670, -230}},
    };
    for (const auto& c : cases) {
        const forms::FormDefinition d = Definition(30, 20, static_cast<float>(c.left), static_cast<float>(c.top));
        forms::Form form(d);
        form.Show();
        const RECT r = ScreenRect(form);
        EXPECT_EQ(r.left, c.expected.left) << c.what;
        EXPECT_EQ(r.top, c.expected.top) << c.what;
        EXPECT_EQ(r.right, c.expected.right) << c.what;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
    }
}

TEST(NullDesktop, ShowUsesTheMonitorWhereItsWorkAreaCannotHoldTheWindow)
{
    const forms::Rect whole{0, 0, 1280, 1024};
    const struct {
        const char* what;
        forms::Rect work;
        RECT expected;
    } cases[] = {
        {"10 x 10 at the bottom right", {1270, 1014, 1280, 1024}, {1250, 984, 1280, 1024}},
        {"a 20 px strip along the bottom", {0, 1004, 1280, 1024}, {1250, 984, 1280, 1024}},
        {"one that holds the window", {0, 0, 1280, 1000}, {1250, 960, 1280, 1000}},
    };
    for (const auto& c : cases) {
        null::SetMonitors({{whole, c.work, true}});
        const forms::FormDefinition d = Definition(30, 40, 1275, 1019);
        forms::Form form(d);
        form.Show();
        const RECT r = ScreenRect(form);
        EXPECT_EQ(r.left, c.expected.left) << c.what;
        EXPECT_EQ(r.top, c.expected.top) << c.what;
        EXPECT_EQ(r.right, c.expected.right) << c.what;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
    }
}

TEST(NullDesktop, TheScreenObjectIsThePrimaryMonitor)
{
    null::SetMonitors({TwoMonitors[1], {{0, 0, 1600, 900}, {0, 0, 1600, 860}, true}});
    EXPECT_EQ(forms::Screen.Width(), 1600 * Twips);
    EXPECT_EQ(forms::Screen.Height(), 900 * Twips);
}

} // namespace

namespace {

// What Main reads for a first place: a work area that cannot hold the program's largest form
// counts as none, so the face goes to the top centre of the monitor instead.
TEST(NullDesktop, TheScreensWorkAreaIsTheMonitorWhereItCannotHoldTheLargestForm)
{
    const forms::Rect whole{0, 0, 1280, 1024};
    const struct {
        const char* what;
        forms::Rect work;
        forms::Rect expected;  // left, top and width are read
    } cases[] = {
        {"10 x 10 at the bottom right", {1270, 1014, 1280, 1024}, whole},
        {"a 20 px strip along the bottom", {0, 1004, 1280, 1024}, whole},
        {"one just too narrow", {0, 30, 29, 1024}, whole},
        {"one that holds the form exactly", {100, 30, 130, 70}, {100, 30, 130, 70}},
        {"below a top panel", {0, 30, 1280, 1024}, {0, 30, 1280, 1024}},
    };
    for (const auto& c : cases) {
        null::SetMonitors({{whole, c.work, true}});
        const forms::FormDefinition small = Definition(10, 10, 0, 0);
        const forms::FormDefinition large = Definition(30, 40, 0, 0);
        const forms::Form smaller(small);
        {
            const forms::Form largest(large);
            EXPECT_EQ(forms::Screen.WorkLeft(), static_cast<float>(c.expected.left) * Twips) << c.what;
            EXPECT_EQ(forms::Screen.WorkTop(), static_cast<float>(c.expected.top) * Twips) << c.what;
            EXPECT_EQ(forms::Screen.WorkWidth(), static_cast<float>(c.expected.right - c.expected.left) * Twips)
                << c.what;
        }
        // Gone, the largest no longer counts: a 10 x 10 work area holds what is left.
        if (c.work.right - c.work.left >= 10 && c.work.bottom - c.work.top >= 10)
            EXPECT_EQ(forms::Screen.WorkTop(), static_cast<float>(c.work.top) * Twips) << c.what;
    }
}

} // namespace
