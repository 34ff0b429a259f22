// The real loop's long sleep as X shows it: a timer that only follows the pointer rests on
// XInput 2's raw events, and a motion ends the rest at once; one that moves a window keeps
// ticking beside it, and without XInput 2 nothing rests.
// (The rules of the rest: tests/pure/timer_schedule_test.cpp.)
#include "forms/platform/events.h"
#include "forms/x11/backend.h"
#include "pointer_turn.h"
#include "support.h"

namespace {

using namespace x11test;

// The program's own loop for a while, its waits included.
void RunLoopFor(milliseconds time)
{
    const auto end = Clock::now() + time;
    while (Clock::now() < end) {
        forms::platform::DispatchPending();
        forms::platform::WaitForWork();
    }
    forms::platform::DispatchPending();
}

// A form whose first timer follows the pointer as the face does, and whose second, when asked
// for, also moves the window where it already is: an action the loop cannot see through.
class Follower : public forms::Form {
public:
    explicit Follower(const forms::FormDefinition& d, bool alsoActs)
        : Form(d), follow(*this, 70, [this] { Follow(); }), act(*this, alsoActs ? 70 : 0, [this] { Act(); })
    {
    }

    int follows = 0, acts = 0;

private:
    void Follow()
    {
        ++follows;
        POINT pointer{};
        RECT place{};
        GetCursorPos(&pointer);
        GetWindowRect(hWnd(), &place);
        SetFillColor(Fill);
        Circle(5, 5, 3, Outline);  // the same pixels every time
    }
    void Act()
    {
        ++acts;
        RECT place{};
        GetWindowRect(hWnd(), &place);
        SetWindowPos(hWnd(), nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    forms::Timer follow;
    forms::Timer act;
};

struct IdleCase {
    const char* what;
    bool alsoActs, withoutRawInput;
    int followsAtLeast, followsAtMost, actsAtLeast;
    int answersWithin;  // ms from a motion to the tick that follows it
};

class X11Idle : public ::testing::TestWithParam<IdleCase> {};

TEST_P(X11Idle, RestsOnlyWhileNothingCanChange)
{
    const IdleCase& c = GetParam();
    const PointerTurn turn;
    const FeaturesAllowed features({.rawInput = !c.withoutRawInput});
    XTestFakeMotionEvent(Server(), -1, 900, 700, CurrentTime);
    Settle();
    {
        const forms::FormDefinition definition = Definition(12, 10, 300, 200);  // outlives the form
        Follower form(definition, c.alsoActs);
        ShowAndPaint(form);
        RunLoopFor(milliseconds(500));  // the pointer found at rest, its raw events listened for
        const int follows = form.follows, acts = form.acts;
        RunLoopFor(milliseconds(1000));
        EXPECT_GE(form.follows - follows, c.followsAtLeast) << c.what;
        EXPECT_LE(form.follows - follows, c.followsAtMost) << c.what;
        EXPECT_GE(form.acts - acts, c.actsAtLeast) << c.what;

        // A motion ends a rest at once; where nothing rests, the next tick answers it.
        const int before = form.follows;
        XTestFakeMotionEvent(Server(), -1, 100, 100, CurrentTime);
        XFlush(Server());
        const auto moved = Clock::now();
        for (;;) {
            forms::platform::DispatchPending();
            if (form.follows != before || Clock::now() - moved > milliseconds(1000))
                break;
            forms::platform::WaitForWork();
        }
        EXPECT_LT(Clock::now() - moved, milliseconds(c.answersWithin)) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Timers, X11Idle,
    ::testing::Values(
        // Asked again every 490 ms for a warp: two or three ticks a second, not fourteen.
        IdleCase{"following alone", false, false, 1, 4, 0, 15},
        // Moving a window is an action of the backend's own: it ends the rest of both.
        IdleCase{"beside a timer that acts", true, false, 12, 16, 12, 70 + 30},
        // No raw events to tell of a move: every tick asks.
        IdleCase{"without XInput 2", false, true, 12, 16, 0, 70 + 30}),
    testcases::NameFromWhat());

} // namespace
