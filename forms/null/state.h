#pragma once
// Everything the in-memory backend knows, in one object.
#include "forms/null/null_platform.h"
#include "forms/null/null_window.h"
#include "forms/timer_schedule.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace forms::null {

struct State {
    std::vector<platform::Monitor> monitors;
    Point pointer;
    std::uint64_t now = 0;
    std::vector<std::unique_ptr<NullWindow>> windows;
    std::uintptr_t lastWindow = 0;  // handles are never used twice in a run
    std::uint32_t lastImage = 0;
    std::deque<Press> presses;
    // The steps the pointer takes while the left button is down now, for a drag to follow.
    std::vector<Step> dragSteps;
    // Every window's timers, on the scripted clock.
    TimerSchedule timers;
    bool hearsPointer = true;  // its moves: a timer that only follows it may rest
    std::optional<std::uint64_t> lastLook;  // when the program last read the pointer
    std::vector<std::string> alerts;        // what would have been shown on screen
};

State& TheState() noexcept;

// One 1280 x 1024 primary monitor that windows may cover whole.
std::vector<platform::Monitor> DefaultMonitors();

// The live window of that handle: not closed by the form or the user.
NullWindow* Live(std::uintptr_t handle) noexcept;
// Removes a window that its form has closed.
void Forget(const NullWindow* window) noexcept;
// Something a resting timer's tick would not do again was done, or happened.
void Changed() noexcept;
// The scripted clock as the timers count time.
Moment Clock() noexcept;
// What the timers ask of the backend.
TimerHost& Timers() noexcept;
// When the next timer of a live window falls due or the next press arrives; none without either.
std::optional<std::uint64_t> NextWork() noexcept;
// Dispatches, then moves the clock to the next work, until the clock has reached `end` or the
// window `watched` (when not 0) has gone.
void RunUntil(std::uint64_t end, std::uintptr_t watched = 0);

} // namespace forms::null
