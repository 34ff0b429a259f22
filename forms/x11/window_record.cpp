#include "desktop.h"
#include "display.h"
#include "forms/errors.h"
#include "native.h"
#include "pointer.h"
#include "properties.h"

#include <algorithm>
#include <limits>

namespace forms::x11 {

namespace {

std::vector<HWND__*> windows;
std::uint64_t lastSerial = 0;

// How long after mapping a window manager may still be placing a window.
constexpr auto PlacingTime = std::chrono::seconds(1);

// What a window manager reads of the window's place and size. The place counts only until
// the window is mapped; the run time follows no size a window manager might choose, so it asks
// for none other than its own.
void WriteSizeHints(HWND__& window)
{
    XSizeHints& hints = window.hints;
    hints.flags |= PSize | PMinSize | PMaxSize;
    hints.width = hints.min_width = hints.max_width = ServerSide(window.width);
    hints.height = hints.min_height = hints.max_height = ServerSide(window.height);
    if (!window.mapped) {
        hints.flags |= USPosition | PPosition;
        hints.x = window.left;
        hints.y = window.top;
    }
    XSetWMNormalHints(window.display, window.id, &hints);
}

} // namespace

std::int32_t Coordinate(std::int32_t value) noexcept
{
    return std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                    std::numeric_limits<std::int16_t>::max());
}

std::int32_t Side(std::int32_t value) noexcept
{
    return std::clamp<std::int32_t>(value, 0, std::numeric_limits<std::int16_t>::max());
}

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

HWND__* FindWindowBySerial(std::uint64_t serial) noexcept
{
    for (HWND__* window : windows)
        if (window->serial == serial)
            return window;
    return nullptr;
}

bool IsLive(HWND window) noexcept
{
    return window && std::find(windows.begin(), windows.end(), window) != windows.end();
}

std::int32_t ServerSide(std::int32_t side)
{
    return std::max(Side(Mapping().ToServer(Side(side))), 1);
}

void PlaceNewWindow(HWND__& window, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    const POINT corner = Mapping().ToServer(POINT{left, top});
    window.left = Coordinate(corner.x);
    window.top = Coordinate(corner.y);
    window.width = Side(width);
    window.height = Side(height);
    // Positions name the client area's corner whatever frame the window manager adds.
    window.hints.flags |= PWinGravity;
    window.hints.win_gravity = StaticGravity;
    WriteSizeHints(window);
}

void MoveWindow(HWND__& window, std::int32_t left, std::int32_t top)
{
    const POINT corner = Mapping().ToServer(POINT{left, top});
    MoveWindowOnServer(window, corner.x, corner.y);
}

void MoveWindowOnServer(HWND__& window, std::int32_t x, std::int32_t y)
{
    window.left = Coordinate(x);
    window.top = Coordinate(y);
    if (!window.mapped)
        WriteSizeHints(window);
    ForgetWindowPlaces();
    XMoveWindow(window.display, window.id, window.left, window.top);
}

void ResizeWindow(HWND__& window, std::int32_t width, std::int32_t height)
{
    window.width = Side(width);
    window.height = Side(height);
    WriteSizeHints(window);
    XResizeWindow(window.display, window.id, static_cast<unsigned>(ServerSide(window.width)),
                  static_cast<unsigned>(ServerSide(window.height)));
    ClientResized(window.form);
}

POINT ServerCorner(const HWND__& window)
{
    if (!window.mapped)
        return POINT{window.left, window.top};
    if (const std::optional<POINT> corner = WindowCornerFromPointer(window))
        return *corner;
    // The pointer is on another screen.
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(window.display, window.id, DefaultRootWindow(window.display), 0, 0, &x, &y, &child))
        throw Error("cannot read the window's position");
    return POINT{x, y};
}

void MapWindow(HWND__& window)
{
    XMapRaised(window.display, window.id);
    window.mapped = true;
    window.placingUntil = Clock::now() + PlacingTime;
    // Some window managers border every window they manage (awesome); asked, they take it away.
    if (window.floating)
        XSetWindowBorderWidth(window.display, window.id, 0);
}

// Some window managers place a new window by their own rules whatever its hints say, some only
// after mapping it, yet they carry out a move asked for later. Only their first move is undone:
// what comes after is the user's.
void Placed(HWND__& window)
{
    if (!window.placingUntil)
        return;
    if (Clock::now() > *window.placingUntil) {
        window.placingUntil.reset();
        return;
    }
    try {
        const POINT now = ServerCorner(window);
        if (now.x != window.left || now.y != window.top) {
            window.placingUntil.reset();
            ForgetWindowPlaces();
            XMoveWindow(window.display, window.id, window.left, window.top);
        }
    } catch (const Error&) {
        // gone meanwhile
    }
}

RECT WindowRect(const HWND__& window)
{
    const POINT corner = Mapping().ToProgram(ServerCorner(window));
    return RECT{corner.x, corner.y, corner.x + window.width, corner.y + window.height};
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

HWND__::HWND__(forms::x11::FormWindow& owner, Display* connection, Window window, GC context)
    : form(owner), serial(++forms::x11::lastSerial), display(connection), id(window), gc(context)
{
    forms::x11::windows.push_back(this);
}

HWND__::~HWND__()
{
    TakeDown();
}

void HWND__::TakeDown() noexcept
{
    if (!live)
        return;
    live = false;
    auto& windows = forms::x11::windows;
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    timers.clear();
    XFreeGC(display, gc);
    XDestroyWindow(display, id);
    if (region)
        DeleteObject(region);
    region = nullptr;
}
