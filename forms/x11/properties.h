#pragma once
// Reading and writing window properties of 32-bit items (atoms, cardinals, windows). Xlib hands
// such items over as longs, whatever a long's size.
#include "xlib.h"

#include <vector>

namespace forms::x11 {

// The items of the property, each its 32 bits; empty when the window has none of that type or is gone.
std::vector<unsigned long> Property32(Display* display, Window window, Atom property, Atom type);
void SetProperty32(Display* display, Window window, Atom property, Atom type, const std::vector<unsigned long>& items);

} // namespace forms::x11
