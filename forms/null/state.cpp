// The backend's one state, and the message loop's steps that the drag and the scripts share.
#include "forms/null/state.h"

#include "forms/platform/events.h"

#include <algorithm>

namespace forms::null {

namespace {

State Fresh()
{
    State fresh;
    fresh.monitors = DefaultMonitors();
    return fresh;
}

State state = Fresh();

} // namespace

std::vector<platform::Monitor> DefaultMonitors()
{
    const Rect whole{0, 0, 1280, 1024};
    return {platform::Monitor{whole, whole, true}};
}

State& TheState() noexcept
{
    return state;
}

NullWindow* Live(std::uintptr_t handle) noexcept
{
    for (const std::unique_ptr<NullWindow>& window : state.windows)
        if (window->Handle() == handle)
            return window->Live() ? window.get() : nullptr;
    return nullptr;
}

void Forget(const NullWindow* window) noexcept
{
    std::erase_if(state.windows, [window](const std::unique_ptr<NullWindow>& w) { return w.get() == window; });
}

std::optional<std::uint64_t> NextWork() noexcept
{
    std::optional<std::uint64_t> next;
    const auto consider = [&next](std::uint64_t time) { next = next ? std::min(*next, time) : time; };
    for (const std::unique_ptr<NullWindow>& window : state.windows)
        if (window->Live())
            for (const WindowTimer& timer : window->Timers())
                consider(timer.due);
    for (const Press& press : state.presses)
        consider(press.time);
    return next;
}

void RunUntil(std::uint64_t end, std::uintptr_t watched)
{
    for (;;) {
        platform::DispatchPending();
        if (watched != 0 && !Live(watched))
            return;
        const std::optional<std::uint64_t> next = NextWork();
        if (!next || *next > end)
            break;
        state.now = std::max(state.now, *next);
    }
    state.now = std::max(state.now, end);
}

} // namespace forms::null
