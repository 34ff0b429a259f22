// The real loop's long sleep as X shows it: a timer that only follows the pointer rests on
// XInput 2's raw events, and a motion or a window moved ends the rest at once. (Without XInput 2
// every tick asks: pointer_test.cpp; the rules of the rest: tests/pure/timer_schedule_test.cpp
// and tests/unit/null/rest_test.cpp.)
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

// A form whose timer follows the pointer as the face does.
class Follower : public forms::Form {
public:
    explicit Follower(const forms::FormDefinition& d) : Form(d), follow(*this, 70, [this] { Follow(); }) {}

    int follows = 0;

    // Moves the window where it already is: an action the loop cannot see through.
    void Act()
    {
        RECT place{};
        GetWindowRect(hWnd(), &place);
        SetWindowPos(hWnd(), nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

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

    forms::Timer follow;
};

// The program's own loop until the form has ticked once more; how long that took.
Clock::duration UntilTick(const Follower& form)
{
    const int before = form.follows;
    const auto start = Clock::now();
    for (;;) {
        forms::platform::DispatchPending();
        if (form.follows != before || Clock::now() - start > milliseconds(1000))
            return Clock::now() - start;
        forms::platform::WaitForWork();
    }
}

TEST(X11Idle, AFollowerRestsOnRawEventsAndAMotionOrAWindowMovedEndsTheRestAtOnce)
{
    const PointerTurn turn;
    XTestFakeMotionEvent(Server(), -1, 900, 700, CurrentTime);
    Settle();
    const forms::FormDefinition definition = Definition(12, 10, 300, 200);  // outlives the form
    Follower form(definition);
    ShowAndPaint(form);
    // The pointer found at rest, its raw events listened for; the tick after is the first that
    // rests on them.
    const auto end = Clock::now() + milliseconds(2000);
    while (!forms::x11::State().listening && Clock::now() < end)
        UntilTick(form);
    ASSERT_TRUE(forms::x11::State().listening) << "the pointer never found at rest";
    UntilTick(form);
    const int follows = form.follows;
    RunLoopFor(milliseconds(1000));
    // Asked again every 490 ms for a warp: two or three ticks a second, not fourteen.
    EXPECT_GE(form.follows - follows, 1);
    EXPECT_LE(form.follows - follows, 4);

    // A window moved, even where it was, may change what the tick reads: the rest ends at once,
    // and begins again after that tick.
    form.Act();
    EXPECT_LT(UntilTick(form), milliseconds(15)) << "a window moved";
    XTestFakeMotionEvent(Server(), -1, 100, 100, CurrentTime);
    XFlush(Server());
    EXPECT_LT(UntilTick(form), milliseconds(15)) << "the pointer moved";
}

} // namespace
