// The message loop: what ends it and what DoEvents leaves to it, and End.
#include "form_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace formtest;

bool TakeQuitMessage()
{
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// That its window goes with it is every system's test; here, that the program goes on.
TEST(Win32MessageLoop, AFormThatGoesAsksNoEndOfTheProgram)
{
    const forms::FormDefinition definition = Definition(5, 4);
    forms::Form(definition).hWnd();
    EXPECT_FALSE(TakeQuitMessage());
}

TEST(Win32MessageLoop, ClosingTheLastWindowEndsTheMessageLoopAndTheFormLoadsAnew)
{
    const forms::FormDefinition definition = Definition(5, 4);
    EventForm form(definition);
    EventForm other(definition);
    const HWND first = form.hWnd();
    other.hWnd();

    SendMessageW(first, WM_CLOSE, 0, 0);
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(TakeQuitMessage()) << "another window is still there";

    SendMessageW(other.hWnd(), WM_CLOSE, 0, 0);
    // DoEvents leaves the quit request to the main loop.
    forms::DoEvents();
    EXPECT_TRUE(TakeQuitMessage());

    const HWND second = form.hWnd();
    EXPECT_TRUE(Exists(second));
    EXPECT_EQ(form.loads, 2);
}

class Clicks : public forms::Form {
public:
    using Form::Form;
    int presses = 0;

protected:
    void Form_MouseDown(std::int16_t, std::int16_t, float, float) override { ++presses; }
};

TEST(Win32MessageLoop, DispatchesWhatWaitsButLeavesTheQuitRequest)
{
    forms::FormDefinition definition;
    definition.BorderStyle = forms::BorderNone;
    definition.ClientWidth = 75;
    definition.ClientHeight = 60;
    Clicks form(definition);
    PostMessageW(form.hWnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    PostMessageW(form.hWnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(form.presses, 0);
    forms::DoEvents();
    EXPECT_EQ(form.presses, 2);

    PostQuitMessage(7);
    forms::DoEvents();
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

TEST(Win32EndDeathTest, EndsTheProgramAtOnceWithCodeZero)
{
    EXPECT_EXIT(
        {
            forms::End();
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
