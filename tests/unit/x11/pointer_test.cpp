// The pointer and the window's place as a tick asks for them: how often the server is asked, and
// that the answers are right however the pointer or the window got where they are.
#include "forms/application.h"
#include "pointer_turn.h"
#include "forms/form.h"
#include "forms/timer.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include "forms/x11/backend.h"
#include "forms/x11/question_ahead.h"
#include "support.h"
#include "test_connection.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr float Twips = 15;
constexpr LONG FormLeft = 700, FormTop = 560, FormWidth = 40, FormHeight = 30;

using x11test::Server;
using x11test::Settle;

forms::FormDefinition Definition()
{
    forms::FormDefinition d;
    d.BorderStyle = forms::BorderNone;
    d.ClientWidth = FormWidth * Twips;
    d.ClientHeight = FormHeight * Twips;
    d.Left = FormLeft * Twips;
    d.Top = FormTop * Twips;
    d.ScaleMode = forms::ScalePixels;
    d.ShowInTaskbar = false;
    return d;
}

bool Viewable(Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(Server(), window, &attributes) && attributes.map_state == IsViewable;
}

// A pointer moved through XTest, as a mouse moves it: it makes raw events.
void MovePointer(int x, int y)
{
    XTestFakeMotionEvent(Server(), -1, x, y, CurrentTime);
    Settle();
}

// Another client's warp, which makes no raw event.
bool WarpPointer(int x, int y)
{
    Display* other = XOpenDisplay(nullptr);
    if (!other)
        return false;
    XWarpPointer(other, None, DefaultRootWindow(other), 0, 0, 0, 0, x, y);
    XSync(other, False);
    XCloseDisplay(other);
    return true;
}

// What a tick asks; returns how many requests it made.
std::uint64_t Tick(HWND window, RECT& rect, POINT& pointer)
{
    forms::DoEvents();
    return x11test::ProgramRequestsOf([&] {
        EXPECT_TRUE(GetWindowRect(window, &rect));
        EXPECT_TRUE(GetCursorPos(&pointer));
    });
}

// Ticks every 10 ms until the pointer is listened for, with the pointer left where it is.
bool TickUntilListening(HWND window)
{
    RECT rect{};
    POINT pointer{};
    const auto end = Clock::now() + milliseconds(2000);
    do {
        while (!forms::x11::State().listening && Clock::now() < end) {
            Tick(window, rect, pointer);
            std::this_thread::sleep_for(milliseconds(10));
        }
        // The reply that follows the selection is the first to rest on it; an event that comes
        // with it (the window settling after its first map) starts the wait over.
        Tick(window, rect, pointer);
    } while (!forms::x11::State().listening && Clock::now() < end);
    return forms::x11::State().listening;
}

class X11Pointer : public ::testing::Test {
protected:
    void SetUp() override
    {
        MovePointer(100, 100);
        form = std::make_unique<forms::Form>(definition);
        form->Show();
        const auto end = Clock::now() + milliseconds(3000);
        while (!Viewable(x11test::XWindowOf(form->hWnd())) && Clock::now() < end)
            std::this_thread::sleep_for(milliseconds(5));
        Settle();
        forms::DoEvents();
    }
    void TearDown() override { form.reset(); }

    const PointerTurn turn;
    const forms::FormDefinition definition = Definition();
    std::unique_ptr<forms::Form> form;
};

TEST_F(X11Pointer, OneQuestionAnswersTheWindowAndThePointerInATick)
{
    const struct {
        const char* what;
        int x, y;
    } cases[] = {
        {"inside the window", FormLeft + 5, FormTop + 7},
        {"above and to the left of it", 3, 2},
        {"below and to the right of it", 1200, 1000},
        {"on its corner", FormLeft, FormTop},
    };
    for (const auto& c : cases) {
        MovePointer(c.x, c.y);
        RECT rect{};
        POINT pointer{};
        EXPECT_LE(Tick(form->hWnd(), rect, pointer), 1u) << c.what;
        EXPECT_EQ(pointer.x, c.x) << c.what;
        EXPECT_EQ(pointer.y, c.y) << c.what;
        EXPECT_EQ(rect.left, FormLeft) << c.what;
        EXPECT_EQ(rect.top, FormTop) << c.what;
        EXPECT_EQ(rect.right, FormLeft + FormWidth) << c.what;
        EXPECT_EQ(rect.bottom, FormTop + FormHeight) << c.what;
    }
}

TEST_F(X11Pointer, ARestingPointerIsNotAskedForAndOneMovedIsFoundInTheNextTick)
{
    MovePointer(20, 30);
    ASSERT_TRUE(TickUntilListening(form->hWnd())) << "the server has XInput 2";
    RECT rect{};
    POINT pointer{};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Tick(form->hWnd(), rect, pointer), 0u) << "tick " << i << " of a resting pointer";
        EXPECT_EQ(pointer.x, 20);
        EXPECT_EQ(pointer.y, 30);
        EXPECT_EQ(rect.left, FormLeft);
    }
    for (const POINT to : {POINT{640, 20}, POINT{641, 20}, POINT{FormLeft + 1, FormTop + 1}}) {
        MovePointer(to.x, to.y);
        Tick(form->hWnd(), rect, pointer);
        EXPECT_EQ(pointer.x, to.x) << "moved through XTest";
        EXPECT_EQ(pointer.y, to.y);
        EXPECT_EQ(rect.left, FormLeft);
        EXPECT_EQ(rect.top, FormTop);
    }
}

// Without XInput 2 nothing would tell of the pointer moving: it is never taken to rest, and
// every tick asks (so no timer rests either: the schedule rests only what the backend hears).
TEST_F(X11Pointer, WithoutXInput2EveryTickAsks)
{
    const x11test::FeaturesAllowed features({.rawInput = false});
    MovePointer(20, 30);
    RECT rect{};
    POINT pointer{};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Tick(form->hWnd(), rect, pointer), 1u) << "tick " << i << " of a still pointer";
        EXPECT_EQ(pointer.x, 20);
        EXPECT_FALSE(forms::x11::State().listening);
        std::this_thread::sleep_for(milliseconds(10));
    }
}

TEST_F(X11Pointer, AWarpedPointerIsFoundWithinHalfASecond)
{
    MovePointer(50, 60);
    ASSERT_TRUE(TickUntilListening(form->hWnd()));
    ASSERT_TRUE(WarpPointer(900, 700));
    const auto warped = Clock::now();
    RECT rect{};
    POINT pointer{};
    while (Clock::now() - warped < milliseconds(1000)) {
        Tick(form->hWnd(), rect, pointer);
        if (pointer.x == 900 && pointer.y == 700)
            break;
        std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_EQ(pointer.x, 900);
    EXPECT_EQ(pointer.y, 700);
    EXPECT_LE(Clock::now() - warped, forms::x11::RestingReplyLife + milliseconds(70));
}

// Through a timer's ticks, as the program runs: the question comes often enough that a warp
// made just after one is seen within RestingReplyLife, not a tick later.
TEST_F(X11Pointer, ATimersTicksAskOftenEnoughToSeeAWarpWithinHalfASecond)
{
    MovePointer(50, 60);
    ASSERT_TRUE(TickUntilListening(form->hWnd()));
    constexpr auto Interval = milliseconds(70);
    POINT seen{};
    int ticks = 0;
    std::vector<int> questions;  // the ticks that asked, then or ahead
    const forms::Timer timer(*form, Interval.count(), [&] {
        ++ticks;
        const bool asked = x11test::ProgramRequestsOf([&] { GetCursorPos(&seen); }) > 0;
        if (asked || forms::x11::AnsweredAheadThisPass())
            questions.push_back(ticks);
    });
    const auto runUntil = [](const std::function<bool()>& done) {
        const auto end = Clock::now() + milliseconds(2000);
        while (!done() && Clock::now() < end) {
            forms::DoEvents();
            std::this_thread::sleep_for(milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(runUntil([&] { return !questions.empty(); }));
    ASSERT_TRUE(WarpPointer(900, 700));
    ASSERT_TRUE(runUntil([&] { return seen.x == 900 && seen.y == 700; }));
    ASSERT_EQ(questions.size(), 2u) << "the warp is seen by the next question, and no tick asked between";
    // Counted in ticks, so that a tick raised late on a busy machine does not count against it.
    EXPECT_LE((questions[1] - questions[0]) * Interval, forms::x11::RestingReplyLife);
}

TEST_F(X11Pointer, AWindowMovedByAnotherClientIsFoundInTheNextTick)
{
    MovePointer(50, 60);
    // Just after it is mapped, the window goes back where it was placed, should a window manager
    // have put it elsewhere; that time is over after a second.
    const auto end = Clock::now() + milliseconds(1100);
    while (Clock::now() < end) {
        forms::DoEvents();
        std::this_thread::sleep_for(milliseconds(10));
    }
    ASSERT_TRUE(TickUntilListening(form->hWnd()));
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XMoveWindow(other, x11test::XWindowOf(form->hWnd()), 320, 240);
    XSync(other, False);
    XCloseDisplay(other);
    Settle();  // its ConfigureNotify has come
    RECT rect{};
    POINT pointer{};
    Tick(form->hWnd(), rect, pointer);
    EXPECT_EQ(rect.left, 320);
    EXPECT_EQ(rect.top, 240);
    EXPECT_EQ(pointer.x, 50);
}

} // namespace
