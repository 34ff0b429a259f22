// Timers: their start with the load, and handlers that change what the message loop is working
// on (timers started and stopped, the form itself ended, from inside a timer's own handler). The
// same on every system; under AddressSanitizer natively, so that the loop is seen to touch
// nothing that was freed.
#include "form_testing.h"
#include "forms/errors.h"
#include "forms/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace formtest;

forms::FormDefinition Small()
{
    return Definition(40, 30);
}

void PumpFor(milliseconds time)
{
    PumpUntil([] { return false; }, time);
}

TEST(FormsTimer, TimersStartWithTheLoadAndRaiseThroughTheMessageLoop)
{
    const forms::FormDefinition d = Definition(5, 4);
    forms::Form form(d);
    int fast = 0, slow = 0, off = 0;
    forms::Timer failing(form, 15, [&] {
        ++fast;
        throw forms::Error("a failing timer handler");
    });
    forms::Timer other(form, 40, [&] { ++slow; });
    forms::Timer disabled(form, 0, [&] { ++off; });
    EXPECT_EQ(failing.Interval(), 15u);

    EXPECT_FALSE(PumpUntil([&] { return fast > 0; }, milliseconds(200))) << "no window, no timer";
    form.hWnd();
    EXPECT_TRUE(PumpUntil([&] { return fast >= 3 && slow >= 1; })) << fast << " " << slow;
    EXPECT_EQ(off, 0);
    EXPECT_GT(fast, slow) << "each timer keeps its own interval";
}

TEST(FormsTimerHandlers, ATimerStartedInAHandlerTicksAndOneStoppedThereTicksNoMore)
{
    const forms::FormDefinition definition = Small();
    forms::Form form(definition);
    int churned = 0, started = 0, stopped = 0, stoppedAtItsEnd = -1;
    std::vector<std::unique_ptr<forms::Timer>> added;
    auto doomed = std::make_unique<forms::Timer>(form, 5, [&] { ++stopped; });
    forms::Timer churn(form, 5, [&] {
        ++churned;
        // Several at once, so that whatever holds the running timers must grow under the loop.
        if (churned <= 2)
            for (int i = 0; i < 16; ++i)
                added.push_back(std::make_unique<forms::Timer>(form, 5, [&] { ++started; }));
        if (churned == 2 && doomed) {
            doomed.reset();
            stoppedAtItsEnd = stopped;
        }
    });
    form.hWnd();  // loads it: the timers start
    EXPECT_TRUE(PumpUntil([&] { return churned >= 6 && started >= 64; }, milliseconds(2000))) << churned << " " << started;
    PumpFor(milliseconds(30));
    EXPECT_EQ(stopped, stoppedAtItsEnd);
    // Stopped in the middle of the loop's round: the rest of the round goes on.
    added.resize(16);
    const int before = churned;
    EXPECT_TRUE(PumpUntil([&] { return churned >= before + 3; }, milliseconds(2000)));
}

TEST(FormsTimerHandlers, ATimerAddedBeforeTheLoadStartsWithItAndOneAddedAfterStartsAtOnce)
{
    const forms::FormDefinition definition = Small();
    forms::Form form(definition);
    int early = 0, late = 0;
    forms::Timer first(form, 5, [&] { ++early; });
    PumpFor(milliseconds(30));
    EXPECT_EQ(early, 0);  // nothing runs before the form loads
    form.hWnd();
    forms::Timer second(form, 5, [&] { ++late; });
    EXPECT_TRUE(PumpUntil([&] { return early >= 2 && late >= 2; }, milliseconds(2000))) << early << " " << late;
}

// A form whose timers end it from their own handler, as a program unloading itself does.
struct SelfEnding : forms::Form {
    SelfEnding(const forms::FormDefinition& definition, std::function<void()> onTick)
        : forms::Form(definition), ending(*this, 5, onTick), sibling(*this, 5, [this] { ++siblingTicks; })
    {
    }
    forms::Timer ending;
    forms::Timer sibling;  // due in the same round as the one that ends the form
    int siblingTicks = 0;
};

TEST(FormsTimerHandlers, AHandlerThatEndsItsOwnFormLeavesTheLoopRunningAndNothingTicksAfter)
{
    const forms::FormDefinition definition = Small();
    std::unique_ptr<SelfEnding> form;
    int ended = 0;
    form = std::make_unique<SelfEnding>(definition, [&] {
        ++ended;
        form.reset();  // the last thing the handler does
    });
    form->hWnd();  // loads it: the timers start
    EXPECT_TRUE(PumpUntil([&] { return form == nullptr; }, milliseconds(2000)));
    PumpFor(milliseconds(40));
    EXPECT_EQ(ended, 1);

    // The loop goes on for the forms that remain, the new one made in a handler of the old one too.
    std::unique_ptr<SelfEnding> successor;
    int successorTicks = 0;
    form = std::make_unique<SelfEnding>(definition, [&] {
        if (!successor) {
            form.reset();
            successor = std::make_unique<SelfEnding>(definition, [&] { ++successorTicks; });
            successor->hWnd();
        }
    });
    form->hWnd();  // loads it: the timers start
    EXPECT_TRUE(PumpUntil([&] { return successorTicks >= 3 && successor->siblingTicks >= 3; }, milliseconds(2000)));
    EXPECT_EQ(form, nullptr);
}

} // namespace
