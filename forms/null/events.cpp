// The message loop over the scripted clock: presses and timers are raised when the clock has
// reached them, and waiting moves the clock to the next of them instead of sleeping.
#include "forms/platform/events.h"

#include "forms/errors.h"
#include "forms/null/state.h"
#include "forms/platform/report.h"

#include <algorithm>
#include <cstdlib>

namespace forms::platform {

void EndTimerRests() noexcept
{
    null::Changed();
}

namespace {

using null::NullWindow;
using null::State;

NullWindow* WindowUnder(const State& state, Point at) noexcept
{
    // The later made lies above the earlier; a topmost one above them all.
    NullWindow* found = nullptr;
    for (const std::unique_ptr<NullWindow>& window : state.windows)
        if (window->Live() && window->Shown() && window->Covers(at) && (!found || window->Topmost() || !found->Topmost()))
            found = window.get();
    return found;
}

void Deliver(State& state, null::Press press)
{
    NullWindow* window = press.window != 0 ? null::Live(press.window) : WindowUnder(state, press.at);
    if (!window)
        return;
    null::Changed();
    const Point corner = window->ClientCorner();
    Point at = press.at;  // in the client area
    if (press.window != 0) {
        state.pointer = {corner.x + at.x, corner.y + at.y};
    } else {
        state.pointer = press.at;
        at = {at.x - corner.x, at.y - corner.y};
    }
    if (press.button == 1)
        state.dragSteps = std::move(press.dragSteps);
    window->Deliver([&](WindowEvents& events) {
        if (press.second && press.button == 1)
            events.DblClick();
        else
            events.MouseDown(press.button, press.shift, at.x, at.y);
    });
    state.dragSteps.clear();  // what no drag followed: the button is up again
}

} // namespace

void DispatchPending()
{
    State& state = null::TheState();
    while (!state.presses.empty() && state.presses.front().time <= state.now) {
        null::Press press = std::move(state.presses.front());
        state.presses.pop_front();
        Deliver(state, std::move(press));
    }
    state.timers.RaiseDue(null::Timers());
}

// Nothing to wait for would wait for ever on a real system: here the loop is told so.
void WaitForWork()
{
    State& state = null::TheState();
    const std::optional<std::uint64_t> next = null::NextWork();
    if (!next)
        throw Error("nothing will ever happen: no timer runs and no press is queued");
    state.now = std::max(state.now, *next);
}

void Flush() noexcept {}

bool HasWindows() noexcept
{
    const State& state = null::TheState();
    return std::any_of(state.windows.begin(), state.windows.end(),
                       [](const std::unique_ptr<NullWindow>& window) { return window->Live(); });
}

// Nothing is buffered: the process ends at once, as End asks, with what was complained of.
void Exit() noexcept
{
    std::_Exit(ExitStatus());
}

} // namespace forms::platform
