#pragma once
// The message loop's parts: the program's main loop, DoEvents and a drag each put them together.
namespace forms::platform {

// Handles every event that has arrived and raises every timer that is due, without waiting.
void DispatchPending();
// Sends what is buffered, then sleeps until an event arrives or a timer falls due.
void WaitForWork();
// Sends what is buffered.
void Flush() noexcept;
// Ends every timer's rest: the program has read or written a file, which no backend sees, so
// that a tick may no longer do what the last did. (A timer whose handler only reads a window's
// place and the pointer and draws nothing new may rest while nothing changes; what the program
// does to windows and the pointer the backend sees itself.)
void EndTimerRests() noexcept;
// Whether any window is left for the loop to serve.
bool HasWindows() noexcept;
// Carries out what was asked of the system, then ends the process with ExitStatus().
[[noreturn]] void Exit() noexcept;

} // namespace forms::platform
