#pragma once
// The mouse buttons and shift keys of a press, as a form's MouseDown has them.
#include <cstdint>

namespace forms {

enum MouseButtons : std::int16_t { LeftButton = 1, RightButton = 2, MiddleButton = 4 };
enum ShiftStates : std::int16_t { ShiftMask = 1, CtrlMask = 2, AltMask = 4 };

} // namespace forms
