#pragma once
// A window of the system for a form: its place and shape, its persistent image, its input and
// its timers. Everything else about a form (its properties, units, placement and handlers) is the
// same on every system and lives in forms/form.cpp. Sizes and positions in pixels.
#include "forms/platform/geometry.h"
#include "forms/platform/image.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace forms::platform {

// What kind of window a form is, fixed when it is made.
struct WindowKind {
    bool framed = true;  // a sizable frame with a caption; else none
    bool minButton = true, maxButton = true;
    bool inTaskbar = true;
    // Frameless and out of the taskbar, it floats over the desktop: shown on every workspace,
    // it takes no keyboard focus, neither when shown nor when clicked.
    bool floats = false;
    const wchar_t* caption = L"";
    const wchar_t* icon = nullptr;  // an icon resource of the executable
};

// What a form shows: read by its window, changed by the form.
struct Look {
    const Image* picture = nullptr;  // drawn unscaled at the top-left corner
    Color backColor = 0xFFFFFF;
    bool autoRedraw = false;
};

// What a window tells its form: the only way up from a backend. Handlers may do anything,
// closing the window included.
class WindowEvents {
public:
    virtual void MouseDown(std::int16_t button, std::int16_t shift, std::int32_t x, std::int32_t y) = 0;
    virtual void DblClick() = 0;
    virtual void TimerTick(std::uintptr_t id) = 0;
    // The window is about to change its pixels itself (a repaint, a new size): drawing the form
    // holds back goes first, and what the window shows is no longer what it last drew.
    virtual void PixelsChanging() = 0;

protected:
    ~WindowEvents() = default;
};

constexpr Color NoColor = 0xFFFFFFFF;

class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The number the system knows the window by (on Windows its HWND), never 0 and never the
    // same for two windows of one run.
    virtual std::uintptr_t Handle() const noexcept = 0;
    // The user has closed it: the form loads anew when next used.
    virtual bool Closed() const noexcept = 0;
    // Takes the window down and frees this object: at once, or, while one of the window's own
    // handlers runs, once that returns. No event reaches the form after this.
    virtual void Close() noexcept = 0;

    // The outer rectangle on the screen; raises forms::Error when the system cannot tell.
    virtual Rect Outer() const = 0;
    virtual Extent OuterSize() const = 0;
    virtual Extent ClientSize() const noexcept = 0;
    virtual void Move(std::int32_t left, std::int32_t top) = 0;
    virtual void Resize(std::int32_t width, std::int32_t height) = 0;
    // Above every window that is not itself topmost, from now on.
    virtual void SetTopmost() = 0;
    virtual void Show() = 0;

    // The window's shape in window coordinates, disjoint rectangles; the window is drawn and
    // takes input only there. Null: the whole rectangle. False when the system cannot shape it.
    virtual bool SetShape(const std::vector<Rect>* rects) = 0;
    // Null while it has the whole rectangle.
    virtual const std::vector<Rect>* Shape() const noexcept = 0;
    // Moves the window with the pointer while the left button is held, as a drag of a caption
    // does; returns once the button is up. Timers and events go on meanwhile.
    virtual void Drag() = 0;

    // Before the look's picture or AutoRedraw changes take effect for the form.
    virtual void PictureChanged() = 0;
    virtual void AutoRedrawChanging(bool on) = 0;
    // What drawing covers: the persistent image while AutoRedraw is on, else the client area.
    virtual Extent DrawingSize() const noexcept = 0;
    // Inside the client area; NoColor when the system cannot tell.
    virtual Color Pixel(std::int32_t x, std::int32_t y) const = 0;
    // Spans inside the drawing size, in one colour; EndDrawing lets what was drawn show.
    virtual void FillSpans(Color color, std::span<const Span> spans) = 0;
    // Screen pixels a pixel each way, perhaps fractional (forms/screen_scale.h). Above 1 (a scaled
    // desktop whose system leaves the scaling to the program), FillSpans draws only where Pixel
    // reads, and the window gets each circle again at the screen's resolution through
    // FillScreenSpans, within DrawingSize's screen edges.
    virtual double ScreenScale() const noexcept = 0;
    virtual void FillScreenSpans(Color color, std::span<const Span> spans) = 0;
    virtual void EndDrawing() = 0;

    virtual void StartTimer(std::uintptr_t id, std::uint32_t milliseconds) = 0;
    virtual void StopTimer(std::uintptr_t id) noexcept = 0;

protected:
    ~Window() = default;
};

struct WindowCloser {
    void operator()(Window* window) const noexcept { window->Close(); }
};
using WindowPtr = std::unique_ptr<Window, WindowCloser>;

// Where and how large a new window is to be: the client area's size and the outer corner.
struct WindowPlace {
    std::int32_t left = 0, top = 0;
    std::int32_t clientWidth = 0, clientHeight = 0;
};

// A window for a form, hidden; raises forms::Error when it cannot be made. `look` and `events`
// outlive it.
WindowPtr MakeWindow(const WindowKind& kind, const WindowPlace& place, const Look& look, WindowEvents& events);

// The live window the system knows by `handle`; null for 0 or a window gone.
Window* WindowByHandle(std::uintptr_t handle) noexcept;

} // namespace forms::platform
