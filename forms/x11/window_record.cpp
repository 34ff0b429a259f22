#include "display.h"
#include "forms/errors.h"
#include "native.h"
#include "properties.h"

#include <algorithm>
#include <limits>

namespace forms::x11 {

namespace {

std::vector<HWND__*> windows;

// The protocol carries positions in 16 bits and sizes in 15: beyond, they would wrap.
std::int32_t Coordinate(std::int32_t value) noexcept
{
    return std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                    std::numeric_limits<std::int16_t>::max());
}

std::int32_t Side(std::int32_t value) noexcept
{
    return std::clamp<std::int32_t>(value, 0, std::numeric_limits<std::int16_t>::max());
}

} // namespace

const std::vector<HWND__*>& Windows() noexcept
{
    return windows;
}

HWND__* FindWindow(Window id) noexcept
{
    for (HWND__* window : windows)
        if (window->id == id)
            return window;
    return nullptr;
}

bool IsLive(HWND window) noexcept
{
    return window && std::find(windows.begin(), windows.end(), window) != windows.end();
}

void MoveWindow(HWND__& window, std::int32_t left, std::int32_t top)
{
    window.left = Coordinate(left);
    window.top = Coordinate(top);
    // Where a window manager puts the window when it maps it; afterwards it follows the moves.
    if (!window.mapped) {
        window.hints.flags |= USPosition | PPosition;
        window.hints.x = window.left;
        window.hints.y = window.top;
        XSetWMNormalHints(window.display, window.id, &window.hints);
    }
    XMoveWindow(window.display, window.id, window.left, window.top);
}

void ResizeWindow(HWND__& window, std::int32_t width, std::int32_t height)
{
    window.width = Side(width);
    window.height = Side(height);
    const int shownWidth = std::max(window.width, 1), shownHeight = std::max(window.height, 1);
    // The run time follows no size a window manager might choose, so it asks for none.
    window.hints.flags |= PSize | PMinSize | PMaxSize;
    window.hints.width = window.hints.min_width = window.hints.max_width = shownWidth;
    window.hints.height = window.hints.min_height = window.hints.max_height = shownHeight;
    XSetWMNormalHints(window.display, window.id, &window.hints);
    XResizeWindow(window.display, window.id, static_cast<unsigned>(shownWidth), static_cast<unsigned>(shownHeight));
    ClientResized(window.form);
}

RECT WindowRect(const HWND__& window)
{
    std::int32_t left = window.left, top = window.top;
    if (window.mapped) {
        int x = 0, y = 0;
        Window child = None;
        if (!XTranslateCoordinates(window.display, window.id, DefaultRootWindow(window.display), 0, 0, &x, &y, &child))
            throw Error("cannot read the window's position");
        left = x;
        top = y;
    }
    return RECT{left, top, left + window.width, top + window.height};
}

void AddState(HWND__& window, Atom state)
{
    const KnownAtoms& atoms = Atoms();
    if (std::find(window.states.begin(), window.states.end(), state) == window.states.end()) {
        window.states.push_back(state);
        SetProperty32(window.display, window.id, atoms.netWmState, XA_ATOM,
                      std::vector<unsigned long>(window.states.begin(), window.states.end()));
    }
    if (!window.mapped)
        return;
    // A mapped window's state belongs to the window manager, which takes requests at the root;
    // asked again, it applies the state again, should the user have changed it meanwhile.
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window.id;
    request.xclient.message_type = atoms.netWmState;
    request.xclient.format = 32;
    request.xclient.data.l[0] = 1;  // add
    request.xclient.data.l[1] = static_cast<long>(state);
    request.xclient.data.l[3] = 1;  // from an application
    XSendEvent(window.display, DefaultRootWindow(window.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
}

} // namespace forms::x11

HWND__::HWND__(forms::Form::Native& owner, Display* connection, Window window, GC context)
    : form(owner), display(connection), id(window), gc(context)
{
    forms::x11::windows.push_back(this);
}

HWND__::~HWND__()
{
    auto& windows = forms::x11::windows;
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    XFreeGC(display, gc);
    XDestroyWindow(display, id);
    if (region)
        DeleteObject(region);
}
