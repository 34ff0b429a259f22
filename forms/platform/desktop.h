#pragma once
// The screen and the pointer, in the program's pixels: the primary monitor's corner is (0, 0).
#include "forms/platform/geometry.h"

#include <string>
#include <vector>

namespace forms::platform {

struct Monitor {
    Rect area;
    Rect work;  // what the desktop leaves to windows (no panels)
    bool primary = false;
};

// Never empty; exactly one is primary.
std::vector<Monitor> Monitors();

// Twips per pixel of the program's, each way: 15 at 96 dots per inch.
float TwipsPerPixelX();
float TwipsPerPixelY();

// Raises forms::Error when the system cannot tell.
Point PointerPosition();
// Lets go of the pointer that a press holds.
void ReleasePointer() noexcept;

// The desktop session the program shows on ("unix:0", ":1"); one copy runs per session.
std::string SessionName();

} // namespace forms::platform
