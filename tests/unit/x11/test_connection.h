#pragma once
// The tests' own connection to the server, beside the program's, and what they learn through it
// of the program's. Xlib's macros ShiftMask and FillSolid would rewrite the forms headers' names
// of the same spelling, so they become constants here and the macros go.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

#include <cstdint>
#include <vector>

struct HWND__;

namespace x11test {

constexpr unsigned int XShiftMask = ShiftMask;

// The program's X window behind a window handle; 0 for a window gone.
Window XWindowOf(HWND__* window) noexcept;

// Opened on first use; the program keeps a connection of its own.
Display* Server();

// Every request of the tests and of the program is carried out, and every event they caused has
// arrived at the program.
void Settle();

// A mark in the program's requests: the difference of two is how many it made between them.
class RequestMark {
public:
    RequestMark();
    std::uint64_t Since(const RequestMark& before) const noexcept { return sequence_ - before.sequence_ - 1; }

private:
    std::uint64_t sequence_;
};

// The requests a call makes on the program's connection.
template <class Call>
std::uint64_t ProgramRequestsOf(Call call)
{
    const RequestMark before;
    call();
    return RequestMark().Since(before);
}

// The items of a 32-bit property, each its 32 bits; empty when the window has none of that type.
std::vector<unsigned long> Property32(Window window, Atom property, Atom type);

} // namespace x11test

#undef ShiftMask
#undef FillSolid
