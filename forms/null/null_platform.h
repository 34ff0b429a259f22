#pragma once
// The in-memory backend as a test drives it: the monitors, the pointer, the clock and the user's
// presses are scripted here, and what the system would hold of a window is read back. Nothing
// here waits: the clock moves only when told to, or when the message loop waits for the next
// timer.
#include "forms/platform/geometry.h"
#include "forms/platform/image.h"
#include "forms/platform/desktop.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace forms::null {

// Back to a fresh desktop: one 1280 x 1024 primary monitor that windows may cover whole, the
// pointer at (0, 0), the clock at 0, no presses queued. The windows are the program's: they stay.
void Reset();

// Never empty; exactly one primary.
void SetMonitors(std::vector<platform::Monitor> monitors);

// Heard of as a user's move is: a timer's rest ends.
void MovePointer(Point to);
// Whether the pointer's moves are heard of (as X hears them through XInput 2): only then may a
// timer whose ticks only follow the pointer rest. On after Reset.
void HearPointerMoves(bool on);

// Milliseconds on the scripted clock.
std::uint64_t Now() noexcept;
// Moves the clock on and nothing else, as a handler that takes that long does.
void Spend(std::uint32_t milliseconds) noexcept;
// Runs the message loop for so long on the scripted clock, as the main loop would: every timer
// ticks at each of its times, and the presses queued for that time arrive.
void Run(std::uint32_t milliseconds);

// A step of the user's hand: the pointer goes to `to` on the screen `after` milliseconds after
// the step before.
struct Step {
    Point to;
    std::uint32_t after = 0;
};

// A press of a mouse button, delivered by the first dispatch at or after `time`.
struct Press {
    std::uintptr_t window = 0;  // 0: the shown window under `at`, which is then on the screen
    Point at;                   // in the window's client area, or on the screen
    std::int16_t button = 1;    // as Form_MouseDown has it: 1 left, 2 right, 4 middle
    std::int16_t shift = 0;
    bool second = false;        // the second of a double-click: DblClick for the left button
    std::uint64_t time = 0;
    // The steps the pointer takes while the left button stays down, for a drag to follow; without
    // any the button comes up at once.
    std::vector<Step> dragSteps;
};
void Queue(Press press);

// What the system holds of a live window; nullopt for a window gone.
struct View {
    Rect outer;
    Extent client;
    Point clientCorner;  // on the screen
    bool shown = false;
    bool topmost = false;
    std::optional<std::vector<Rect>> shape;  // none: the whole rectangle
    std::vector<Color> screen;  // what it shows, rows top to bottom over the client area
};
std::optional<View> Inspect(std::uintptr_t window);

// The whole window painted afresh, as when it is uncovered.
void Repaint(std::uintptr_t window);
// The user closes it, as with the close button of its frame.
void CloseAsTheUserDoes(std::uintptr_t window);

// The alerts that a screen would have shown, oldest first, since the last Reset.
const std::vector<std::string>& ShownAlerts() noexcept;

} // namespace forms::null
