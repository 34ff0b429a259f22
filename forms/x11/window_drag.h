#pragma once
// Moving a window with the pointer while the left button is held, as a caption drag does.
#include "native.h"

namespace forms::x11 {

// Returns once the left button is up (at once when it already is); the timers and the
// window's events go on meanwhile.
void DragWindow(HWND__& window);

} // namespace forms::x11
