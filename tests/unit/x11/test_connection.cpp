#include "test_connection.h"

#include "forms/x11/backend.h"

#include <cstdlib>
#include <stdexcept>

namespace x11test {

namespace {

// Xlib's own handler ends the process on any protocol error; the tests send to windows that the
// program may have taken down meanwhile, and look at what is there afterwards.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

Display* Server()
{
    static Display* const display = [] {
        Display* opened = XOpenDisplay(nullptr);
        if (!opened)
            throw std::runtime_error("the tests cannot open the X display");
        XSetErrorHandler(&IgnoreError);
        return opened;
    }();
    return display;
}

void Settle()
{
    // The tests' requests first: what they send the program reaches it before the program's
    // own round trip ends.
    XSync(Server(), False);
    forms::x11::Sync(forms::x11::Connection());
}

// A request that does nothing, and so only takes the next number.
Window XWindowOf(HWND__* window) noexcept
{
    const forms::x11::WindowRecord* record = forms::x11::FindRecord(reinterpret_cast<std::uintptr_t>(window));
    return record ? record->id : 0;
}

RequestMark::RequestMark() : sequence_(xcb_no_operation(forms::x11::Connection()).sequence) {}

std::vector<unsigned long> Property32(Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(Server(), window, property, 0, 1 << 20, False, type, &actualType, &actualFormat, &count,
                           &remaining, &data) != Success)
        return {};
    std::vector<unsigned long> items;
    if (data && actualType == type && actualFormat == 32) {
        // Xlib widens each item with its sign; the property holds 32 bits.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            items.push_back(longs[i] & 0xFFFFFFFFu);
    }
    if (data)
        XFree(data);
    return items;
}

} // namespace x11test
