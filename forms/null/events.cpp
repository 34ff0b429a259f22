// The message loop over the scripted clock: presses and timers are raised when the clock has
// reached them, and waiting moves the clock to the next of them instead of sleeping.
#include "forms/platform/events.h"

#include "forms/errors.h"
#include "forms/null/state.h"
#include "forms/platform/report.h"

#include <algorithm>
#include <cstdlib>

namespace forms::platform {

void NoteAction() noexcept {}  // the scripted clock raises every tick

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
    const Point corner = window->ClientCorner();
    Point at = press.at;  // in the client area
    if (press.window != 0) {
        state.pointer = {corner.x + at.x, corner.y + at.y};
    } else {
        state.pointer = press.at;
        at = {at.x - corner.x, at.y - corner.y};
    }
    if (press.button == 1)
        state.held = std::move(press.held);
    window->Deliver([&](WindowEvents& events) {
        if (press.second && press.button == 1)
            events.DblClick();
        else
            events.MouseDown(press.button, press.shift, at.x, at.y);
    });
    state.held.clear();  // what no drag followed: the button is up again
}

// Each timer due now ticks once: one that missed several times does not catch up.
void RaiseTimers(State& state)
{
    if (state.rounds.size() <= state.dispatchDepth)
        state.rounds.emplace_back().reserve(64);
    std::vector<null::DueTimer>& round = state.rounds[state.dispatchDepth];
    round.clear();
    for (const std::unique_ptr<NullWindow>& window : state.windows)
        if (window->Live())
            for (const null::WindowTimer& timer : window->Timers())
                if (timer.due <= state.now)
                    round.push_back({timer.due, window->Handle(), timer.id});
    std::stable_sort(round.begin(), round.end(),
                     [](const null::DueTimer& a, const null::DueTimer& b) { return a.due < b.due; });
    ++state.dispatchDepth;
    for (const null::DueTimer& due : round) {
        NullWindow* window = null::Live(due.window);
        if (!window)
            continue;
        const auto timer = std::find_if(window->Timers().begin(), window->Timers().end(),
                                        [&](const null::WindowTimer& t) { return t.id == due.id; });
        if (timer == window->Timers().end() || timer->due > state.now)
            continue;  // stopped or started again meanwhile
        timer->due += (state.now - timer->due) / timer->interval * timer->interval + timer->interval;
        window->Deliver([&](WindowEvents& events) { events.TimerTick(due.id); });
    }
    --state.dispatchDepth;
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
    RaiseTimers(state);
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
