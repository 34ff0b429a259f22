// The rest of a timer that only follows the pointer, through the forms run time on the scripted
// clock: the schedule the X11 backend ships, with the pointer's moves heard as X hears them.
#include "form_testing.h"
#include "forms/null/null_platform.h"
#include "forms/timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using namespace formtest;
namespace null = forms::null;

// A form whose timer follows the pointer as the face does: it reads the pointer and its place,
// and draws the same pixels every time.
class Follower : public forms::Form {
public:
    explicit Follower(const forms::FormDefinition& d) : Form(d), follow(*this, 70, [this] { Follow(); }) {}

    std::vector<std::uint64_t> ticks;

private:
    void Follow()
    {
        ticks.push_back(null::Now());
        POINT pointer{};
        RECT place{};
        GetCursorPos(&pointer);
        GetWindowRect(hWnd(), &place);
        SetFillColor(Fill);
        Circle(5, 5, 3, Outline);
    }

    forms::Timer follow;
};

TEST(NullRest, AFollowerRestsUntilSomethingMayChangeWhatItReads)
{
    const struct {
        const char* what;
        bool hears;
        std::function<void(std::uintptr_t)> at300;  // what happens at 300 ms
        std::vector<std::uint64_t> expected;  // its ticks up to 1200 ms
    } cases[] = {
        // The first tick draws; from the second, which draws nothing new, it looks at the
        // pointer only every 490 ms, for a warp.
        {"nothing happens", true, {}, {70, 140, 630, 1120}},
        {"the pointer moves", true, [](std::uintptr_t) { null::MovePointer({600, 500}); }, {70, 140, 300, 790}},
        {"a press", true, [](std::uintptr_t window) { null::Queue({.window = window, .at = {2, 2}, .time = 300}); },
         {70, 140, 300, 790}},
        // No backend sees files: the program's file functions end the rests themselves.
        {"the program reads a file", true, [](std::uintptr_t) { GetFileAttributesA("/"); }, {70, 140, 300, 790}},
        // Painted afresh, the window needs the tick's drawing again: that tick is no rest.
        {"the window repainted", true, [](std::uintptr_t window) { null::Repaint(window); }, {70, 140, 300, 350, 840}},
        // Nothing would tell of a move: every tick looks.
        {"the pointer not heard", false, {},
         {70, 140, 210, 280, 350, 420, 490, 560, 630, 700, 770, 840, 910, 980, 1050, 1120, 1190}},
    };
    for (const auto& c : cases) {
        null::Reset();
        null::HearPointerMoves(c.hears);
        const forms::FormDefinition definition = Definition(12, 10, 300, 200);
        Follower form(definition);
        form.Show();
        null::Run(300);
        const auto window = reinterpret_cast<std::uintptr_t>(form.hWnd());
        if (c.at300)
            c.at300(window);
        null::Run(900);
        EXPECT_EQ(form.ticks, c.expected) << c.what;
    }
}

} // namespace
