// A moving tick's question asked ahead: the answer is as fresh as one asked at the tick, and the
// loop wakes once a tick for it; where the server cannot hold a question, each tick asks.
#include "forms/platform/events.h"
#include "forms/x11/backend.h"
#include "forms/x11/question_ahead.h"
#include "pointer_turn.h"
#include "support.h"

#include <X11/extensions/XTest.h>
#include <sys/resource.h>
#include <thread>

namespace {

using namespace x11test;

// A form whose timer follows the pointer as the face does, and remembers what each tick saw.
class Follower : public forms::Form {
public:
    // The face's interval unless a case needs no more than ticks to count.
    explicit Follower(const forms::FormDefinition& d, int interval = 70)
        : Form(d), follow(*this, interval, [this] { Follow(); })
    {
    }

    std::vector<POINT> seen;
    std::function<void()> afterTick;

private:
    void Follow()
    {
        POINT pointer{};
        RECT place{};
        GetWindowRect(hWnd(), &place);
        GetCursorPos(&pointer);
        seen.push_back(pointer);
        if (afterTick)
            afterTick();
    }

    forms::Timer follow;
};

// The program's own loop, its waits included, until the form has ticked once more.
void RunUntilTick(const Follower& form)
{
    const std::size_t ticks = form.seen.size();
    const auto end = Clock::now() + milliseconds(1000);
    while (form.seen.size() == ticks && Clock::now() < end) {
        forms::platform::DispatchPending();
        if (form.seen.size() == ticks)
            forms::platform::WaitForWork();
    }
}

void MoveTo(int x, int y)
{
    XTestFakeMotionEvent(Server(), -1, x, y, CurrentTime);
    XSync(Server(), False);
}

// A pixel on from where the pointer is. Found where it was at the first tick, the pointer would
// rest, and a motion that the tick itself makes comes before the loop listens for it.
void MoveOn()
{
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(Server(), DefaultRootWindow(Server()), &root, &child, &x, &y, &wx, &wy, &mask);
    MoveTo(x + 1, y);
}

long VoluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

struct AheadCase {
    const char* what;
    bool serverHolds;  // else the backend sees a server without SYNC
};

class X11QuestionAhead : public ::testing::TestWithParam<AheadCase> {};

// The pointer moved 60 ms after a tick, before the next is due: the next tick sees it there.
// An answer made when the question is sent, not when the tick comes, would be a tick late.
TEST_P(X11QuestionAhead, ATickSeesWhereThePointerIsWhenItComes)
{
    const PointerTurn turn;
    const FeaturesAllowed features({.questionAhead = GetParam().serverHolds});
    MoveTo(700, 500);
    const forms::FormDefinition definition = Definition(12, 10, 300, 200);  // outlives the form
    Follower form(definition);
    // A pixel to and fro after each tick, so that the pointer never rests.
    form.afterTick = [&form] {
        const POINT at = form.seen.back();
        XTestFakeMotionEvent(Server(), -1, at.x + (form.seen.size() % 2 ? 1 : -1), at.y, CurrentTime);
        XFlush(Server());
    };
    ShowAndPaint(form);
    MoveOn();
    RunUntilTick(form);
    // Steps that a busy machine lets the next tick come before the motion prove nothing: they are
    // tried again, a few times.
    constexpr int Wanted = 5, Floor = 3;
    int checked = 0;
    bool askedAhead = false;
    askedAhead = forms::x11::AheadDescriptor() >= 0;
    // Each step begins at the tick the last one ended with.
    for (int step = 1; step <= 2 * Wanted && checked < Wanted; ++step) {
        const auto ticked = Clock::now();
        std::this_thread::sleep_until(ticked + milliseconds(60));
        const POINT moved{700 + 37 * step, 500 - 23 * step};
        MoveTo(moved.x, moved.y);
        const bool inTime = Clock::now() < ticked + milliseconds(68);
        RunUntilTick(form);
        askedAhead = askedAhead || forms::x11::AheadDescriptor() >= 0;
        if (!inTime)
            continue;
        ++checked;
        ASSERT_FALSE(form.seen.empty());
        EXPECT_EQ(form.seen.back().x, moved.x) << GetParam().what << ", step " << step;
        EXPECT_EQ(form.seen.back().y, moved.y) << GetParam().what << ", step " << step;
    }
    EXPECT_GE(checked, Floor) << GetParam().what << ": too few steps came in time to be checked";
    EXPECT_EQ(askedAhead, GetParam().serverHolds) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Servers, X11QuestionAhead,
    ::testing::Values(AheadCase{"asked ahead", true}, AheadCase{"without a server that holds it", false}),
    testcases::NameFromWhat());

// While the pointer moves, the answer is what wakes the loop: once a tick, not on the timer and
// again on the reply.
TEST(X11QuestionAheadWakeUps, AMovingTickWakesOnce)
{
    const PointerTurn turn;
    MoveTo(600, 400);
    const forms::FormDefinition definition = Definition(12, 10, 300, 200);
    Follower form(definition, 25);  // the count is a tick's, whatever its interval
    // Each tick moves the pointer on, so that it never rests; the motion waits for nothing.
    form.afterTick = [&form] {
        const int step = static_cast<int>(form.seen.size() % 40);
        XTestFakeMotionEvent(Server(), -1, 600 + 5 * step, 400 + 3 * step, CurrentTime);
        XFlush(Server());
    };
    ShowAndPaint(form);
    MoveOn();
    for (int i = 0; i < 3; ++i)
        RunUntilTick(form);
    constexpr int Ticks = 20;
    const long before = VoluntarySwitches();
    for (int i = 0; i < Ticks; ++i)
        RunUntilTick(form);
    const double perTick = static_cast<double>(VoluntarySwitches() - before) / Ticks;
    EXPECT_LE(perTick, 1.5) << "wake-ups a tick";
    EXPECT_NE(forms::x11::State().ahead.connection, nullptr);
}

long ThreadSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// A server busy with another client answers late: the loop still wakes once for the tick, on
// the answer, not at the tick and then again on the answer that the tick waits for. Another
// client's grab holds the answer back, as a busy server does.
TEST(X11QuestionAheadWakeUps, AnAnswerComingLateWakesTheLoopOnce)
{
    const PointerTurn turn;
    MoveTo(600, 400);
    const forms::FormDefinition definition = Definition(12, 10, 300, 200);
    Follower form(definition);
    form.afterTick = [&form] {
        const int step = static_cast<int>(form.seen.size() % 40);
        XTestFakeMotionEvent(Server(), -1, 600 + 5 * step, 400 + 3 * step, CurrentTime);
        XFlush(Server());
    };
    ShowAndPaint(form);
    MoveOn();
    for (int i = 0; i < 3; ++i)
        RunUntilTick(form);
    constexpr int Ticks = 5;
    long switches = 0;
    for (int i = 0; i < Ticks; ++i) {
        RunUntilTick(form);
        const auto ticked = Clock::now();
        std::thread busy([ticked] {
            Display* other = XOpenDisplay(nullptr);
            if (!other)
                return;
            std::this_thread::sleep_until(ticked + milliseconds(50));
            XGrabServer(other);
            XSync(other, False);
            std::this_thread::sleep_until(ticked + milliseconds(110));  // 40 ms after the tick is due
            XUngrabServer(other);
            XCloseDisplay(other);
        });
        const long before = ThreadSwitches();
        RunUntilTick(form);
        switches += ThreadSwitches() - before;
        busy.join();
    }
    EXPECT_LE(static_cast<double>(switches) / Ticks, 1.5) << "wake-ups a late tick";
}

// A question asked for later, then one for sooner: the first is let go, and the second, which
// waits behind it on the same connection, comes when it is due even when taken at once. Were
// the release left in the program's buffer, the second would come only with the first's due.
TEST(X11QuestionAheadRelease, AQuestionLetGoDoesNotHoldBackTheNextTakenAtOnce)
{
    namespace x11 = forms::x11;
    const xcb_window_t root = x11::Root();
    x11::AskAhead(root, x11::Clock::now() + milliseconds(2000));
    ASSERT_GE(x11::AheadDescriptor(), 0) << "the server holds questions back";
    x11::FlushAhead();
    const auto asked = Clock::now();
    x11::AskAhead(root, asked + milliseconds(20));
    x11::FlushAhead();
    std::this_thread::sleep_until(asked + milliseconds(20));
    const std::optional<x11::AheadAnswer> answer = x11::TakeDueAnswer();
    const auto took = Clock::now() - asked;
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->window, root);
    EXPECT_LT(took, milliseconds(1000));
    EXPECT_GE(took, milliseconds(20));
}

} // namespace
