// What a test scripts and reads back of the in-memory backend.
#include "forms/null/null_platform.h"

#include "forms/null/state.h"

#include <algorithm>
#include <utility>

namespace forms::null {

void Reset()
{
    State& state = TheState();
    state.monitors = DefaultMonitors();
    state.pointer = {};
    state.now = 0;
    state.presses.clear();
    state.dragSteps.clear();
    state.hearsPointer = true;
    state.lastLook.reset();
    state.alerts.clear();
    Changed();
    // The program's windows stay, their timers counted from the clock's new start.
    state.timers.RestartAll(Clock());
}

void SetMonitors(std::vector<platform::Monitor> monitors)
{
    TheState().monitors = std::move(monitors);
    Changed();
}

void MovePointer(Point to)
{
    TheState().pointer = to;
    Changed();
}

void HearPointerMoves(bool on)
{
    TheState().hearsPointer = on;
}

std::uint64_t Now() noexcept
{
    return TheState().now;
}

void Spend(std::uint32_t milliseconds) noexcept
{
    TheState().now += milliseconds;
}

void Run(std::uint32_t milliseconds)
{
    RunUntil(TheState().now + milliseconds);
}

void Queue(Press press)
{
    std::deque<Press>& presses = TheState().presses;
    const auto later = std::upper_bound(presses.begin(), presses.end(), press.time,
                                        [](std::uint64_t time, const Press& queued) { return time < queued.time; });
    presses.insert(later, std::move(press));
}

std::optional<View> Inspect(std::uintptr_t handle)
{
    const NullWindow* window = Live(handle);
    if (!window)
        return std::nullopt;
    View view{window->Outer(), window->ClientSize(), window->ClientCorner(), window->Shown(), window->Topmost(), {}, window->Screen()};
    if (const std::vector<Rect>* shape = window->Shape())
        view.shape = *shape;
    return view;
}

void Repaint(std::uintptr_t handle)
{
    Changed();
    if (NullWindow* window = Live(handle))
        window->Repaint();
}

void CloseAsTheUserDoes(std::uintptr_t handle)
{
    Changed();
    if (NullWindow* window = Live(handle))
        window->CloseAsTheUserDoes();
}

} // namespace forms::null
