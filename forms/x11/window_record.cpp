#include "desktop.h"
#include "display.h"
#include "forms/errors.h"
#include "native.h"
#include "pointer.h"
#include "properties.h"
#include "window_manager.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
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
    SizeHints& hints = window.hints;
    hints.flags |= SizeHints::ProgramSize | SizeHints::MinSize | SizeHints::MaxSize;
    hints.width = hints.minWidth = hints.maxWidth = ServerSide(window.width);
    hints.height = hints.minHeight = hints.maxHeight = ServerSide(window.height);
    if (!window.mapped) {
        hints.flags |= SizeHints::UserPosition | SizeHints::ProgramPosition;
        hints.x = window.left;
        hints.y = window.top;
    }
    // The property's 18 items: the place and size (which old window managers read here), the
    // least and greatest sizes, and after the steps, aspects and base size unused, the gravity.
    const auto item = [](std::int32_t value) { return static_cast<std::uint32_t>(value); };
    const std::array<std::uint32_t, 18> items{hints.flags,          item(hints.x),        item(hints.y),
                                           item(hints.width),    item(hints.height),   item(hints.minWidth),
                                           item(hints.minHeight), item(hints.maxWidth), item(hints.maxHeight),
                                           0, 0, 0, 0, 0, 0, 0, 0, hints.gravity};
    SetProperty32(window.connection, window.id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, items);
}

void Configure(const HWND__& window, std::uint16_t mask, std::initializer_list<std::uint32_t> values) noexcept
{
    xcb_configure_window(window.connection, window.id, mask, std::data(values));
}

std::uint32_t Wire(std::int32_t value) noexcept
{
    return static_cast<std::uint32_t>(value);  // the server reads it back as signed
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

HWND__* FindWindow(xcb_window_t id) noexcept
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
    window.hints.flags |= SizeHints::Gravity;
    window.hints.gravity = SizeHints::StaticGravity;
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
    Configure(window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {Wire(window.left), Wire(window.top)});
}

void ResizeWindow(HWND__& window, std::int32_t width, std::int32_t height)
{
    window.width = Side(width);
    window.height = Side(height);
    WriteSizeHints(window);
    Configure(window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
              {Wire(ServerSide(window.width)), Wire(ServerSide(window.height))});
    ClientResized(window.form);
}

POINT ServerCorner(const HWND__& window)
{
    if (!window.mapped)
        return POINT{window.left, window.top};
    if (const std::optional<POINT> corner = WindowCornerFromPointer(window))
        return *corner;
    // The pointer is on another screen.
    xcb_connection_t* c = window.connection;
    const auto reply = Answer<xcb_translate_coordinates_reply_t>(c, xcb_translate_coordinates(c, window.id, Root(), 0, 0));
    if (!reply)
        throw Error("cannot read the window's position");
    return POINT{reply->dst_x, reply->dst_y};
}

void MapWindow(HWND__& window)
{
    Configure(window, XCB_CONFIG_WINDOW_STACK_MODE, {XCB_STACK_MODE_ABOVE});
    xcb_map_window(window.connection, window.id);
    window.mapped = true;
    window.placingUntil = Clock::now() + PlacingTime;
    // Some window managers border every window they manage (awesome); asked, they take it away.
    if (window.floating)
        Configure(window, XCB_CONFIG_WINDOW_BORDER_WIDTH, {0});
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
            Configure(window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {Wire(window.left), Wire(window.top)});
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

void AddState(HWND__& window, xcb_atom_t state)
{
    const KnownAtoms& atoms = Atoms();
    if (std::find(window.states.begin(), window.states.end(), state) == window.states.end()) {
        window.states.push_back(state);
        SetProperty32(window.connection, window.id, atoms.netWmState, XCB_ATOM_ATOM, window.states);
    }
    if (!window.mapped)
        return;
    // A mapped window's state belongs to the window manager, which takes requests at the root;
    // asked again, it applies the state again, should the user have changed it meanwhile.
    // Add, the state, no second one, from an application.
    SendToWindowManager(window.connection, window.id, atoms.netWmState, {1, state, 0, 1, 0});
}

} // namespace forms::x11

HWND__::HWND__(forms::x11::FormWindow& owner, xcb_connection_t* server, xcb_window_t window, xcb_gcontext_t context)
    : form(owner), serial(++forms::x11::lastSerial), connection(server), id(window), gc(context)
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
    xcb_free_gc(connection, gc);
    xcb_destroy_window(connection, id);
    // Gone from the screen now, as a destroyed window is on Windows: not when the loop next
    // flushes, nor only when the program ends.
    forms::x11::FlushRequests(connection);
    if (region)
        DeleteObject(region);
    region = nullptr;
}
