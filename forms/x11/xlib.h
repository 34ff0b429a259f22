#pragma once
// Xlib and the extensions the backend uses, for the backend's own sources only. Xlib's macros
// ShiftMask and FillSolid would rewrite the forms headers' names of the same spelling, so they
// become constants here and the macros go.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

namespace forms::x11 {
constexpr unsigned int XShiftMask = ShiftMask;
} // namespace forms::x11

#undef ShiftMask
#undef FillSolid
