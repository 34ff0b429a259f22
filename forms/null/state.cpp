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

// The pointer's scripted moves are heard of, as X hears them through XInput 2's raw events;
// each read of it is a look.
class Host final : public TimerHost {
public:
    Moment Now() const noexcept override { return Clock(); }
    void Tick(std::uintptr_t handle, std::uintptr_t id) override
    {
        if (NullWindow* window = Live(handle))
            window->Deliver([id](platform::WindowEvents& events) { events.TimerTick(id); });
    }
    bool HearsPointer() const noexcept override { return state.hearsPointer; }
    std::optional<Moment> LastLook() const noexcept override
    {
        return state.lastLook ? std::optional<Moment>(std::chrono::milliseconds(*state.lastLook)) : std::nullopt;
    }
    bool LookAnswered() const noexcept override { return false; }
    void LookAgain() noexcept override {}
};

Host host;

} // namespace

void Changed() noexcept
{
    state.timers.NoteChange();
}

Moment Clock() noexcept
{
    return std::chrono::milliseconds(state.now);
}

TimerHost& Timers() noexcept
{
    return host;
}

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
    if (const std::optional<Moment> due = state.timers.EarliestDue(Timers()))
        consider(static_cast<std::uint64_t>(std::chrono::ceil<std::chrono::milliseconds>(*due).count()));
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
