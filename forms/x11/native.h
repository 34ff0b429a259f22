#pragma once
// What the X11 backend's parts share with each other, and nothing else sees.
#include "forms/form.h"
#include "forms/picture.h"
#include "image_files.h"
#include "winapi.h"
#include "protocol.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace forms {

struct Picture::Native {
    std::int32_t width = 0, height = 0;
    // A picture made from pixels holds them; a resource's are read where the program holds them.
    std::vector<Color> colors;  // rows top to bottom
    x11::BitmapPixels resource;
    std::uint32_t handle = 0;  // a number of its own, never 0

    // Inside the picture.
    Color At(std::int32_t x, std::int32_t y) const noexcept
    {
        if (colors.empty())
            return resource.At(x, y);
        return colors[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

namespace x11 {

using Clock = std::chrono::steady_clock;

// A running timer: its ticks fall on whole intervals from its start, however late each is raised.
struct TimerSlot {
    std::uintptr_t id;  // the form's number for it
    Clock::duration interval;
    Clock::time_point start, due;
};

class FormWindow;

// WM_NORMAL_HINTS as a window manager reads them: what the window asks for its size and place.
struct SizeHints {
    static constexpr std::uint32_t UserPosition = 1, ProgramPosition = 4, ProgramSize = 8, MinSize = 16,
                                   MaxSize = 32, Gravity = 512;
    static constexpr std::uint32_t StaticGravity = 10;
    std::uint32_t flags = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    std::uint32_t gravity = 0;
};

} // namespace x11
} // namespace forms

// A form's X window and what the window system functions keep of it. It is registered from its
// making until it is taken down, so that a handle of a window gone is recognised as such.
struct HWND__ {
    HWND__(forms::x11::FormWindow& owner, xcb_connection_t* server, xcb_window_t window, xcb_gcontext_t context);
    ~HWND__();
    HWND__(const HWND__&) = delete;
    HWND__& operator=(const HWND__&) = delete;

    // Takes the X window down, with the region it owns; the object itself lives on until its
    // owner goes.
    void TakeDown() noexcept;
    bool Live() const noexcept { return live; }

    forms::x11::FormWindow& form;
    const std::uint64_t serial;  // never the same for two windows, as an address may be
    bool live = true;
    xcb_connection_t* const connection;
    const xcb_window_t id;
    const xcb_gcontext_t gc;
    HRGN region = nullptr;  // owned since SetWindowRgn
    bool mapped = false;    // Show has asked for it: the window manager's rules apply from then on
    // Where it was last placed, in root coordinates: what a window manager applies when it maps
    // the window, and so the position while unmapped.
    std::int32_t left = 0, top = 0;
    // The client area in the program's pixels; the X window itself is at least 1 x 1 of the
    // screen's, ServerSide of each.
    std::int32_t width = 0, height = 0;
    bool floating = false;  // above the desktop: unframed, on every workspace, never focused
    // Until when a window manager's first placement of it after mapping is undone.
    std::optional<forms::x11::Clock::time_point> placingUntil;
    std::vector<xcb_atom_t> states;  // _NET_WM_STATE as the window asks for it
    forms::x11::SizeHints hints;
    std::vector<forms::x11::TimerSlot> timers;
};

namespace forms::x11 {

// The windows there are now, in the order they were made.
const std::vector<HWND__*>& Windows() noexcept;
HWND__* FindWindow(xcb_window_t id) noexcept;
HWND__* FindWindowBySerial(std::uint64_t serial) noexcept;
bool IsLive(HWND window) noexcept;

// A form's window, unmapped, with everything a window manager reads when it maps it.
std::unique_ptr<HWND__> CreateFormWindow(FormWindow& form, const FormDefinition& definition, std::int32_t left,
                                         std::int32_t top, std::int32_t width, std::int32_t height);

// The protocol carries positions in 16 bits and sizes in 15: beyond, they would wrap.
std::int32_t Coordinate(std::int32_t value) noexcept;
std::int32_t Side(std::int32_t value) noexcept;

// A side of the program's as the X window has it: in screen pixels, at least 1.
std::int32_t ServerSide(std::int32_t side);

// Placing a window, with the size hints that tell a window manager of it: where a new one is
// made, where it moves, what size it takes; in the program's coordinates (desktop.h).
void PlaceNewWindow(HWND__& window, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
void MoveWindow(HWND__& window, std::int32_t left, std::int32_t top);
void ResizeWindow(HWND__& window, std::int32_t width, std::int32_t height);
// Shows the window where it was placed. Told of its first moves (Placed), puts it back there
// once should the window manager put it elsewhere.
void MapWindow(HWND__& window);
void Placed(HWND__& window);
// The outer rectangle in the program's coordinates: asked of the server once the window is mapped.
RECT WindowRect(const HWND__& window);
// The same place in root coordinates, and moving there.
POINT ServerCorner(const HWND__& window);
void MoveWindowOnServer(HWND__& window, std::int32_t x, std::int32_t y);
// Adds to _NET_WM_STATE, and asks the window manager for it once the window is mapped.
void AddState(HWND__& window, xcb_atom_t state);

// Handled by the form window the window belongs to (form_window.cpp).
void Dispatch(HWND__& window, const xcb_generic_event_t& event);
void ClientResized(FormWindow& form);
void RaiseTimer(HWND__& window, std::uintptr_t id);

// While the loop runs a handler, what the handler takes down is freed only once it returns,
// so that the loop never touches freed memory. Scopes nest; the outermost frees.
class HandlerScope {
public:
    HandlerScope() noexcept;
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};
// Frees the form window now, or when the outermost handler scope ends.
void Retire(std::unique_ptr<FormWindow> form) noexcept;

} // namespace forms::x11
