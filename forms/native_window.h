#pragma once
// The little that a backend does for a form: one window of the system, its persistent image,
// its input and its timers. Everything else about a form (its properties, units, placement and
// handlers) is the same on every system and lives in form.cpp. Sizes and positions in pixels.
#include "forms/circle_raster.h"
#include "forms/form.h"
#include "forms/picture.h"
#include "winapi.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace forms {

struct Extent {
    std::int32_t width = 0, height = 0;
};

// What a form shows: read by its window, changed by the form.
struct FormLook {
    forms::Picture picture;  // drawn unscaled at the top-left corner
    Color backColor = 0xFFFFFF;
    bool autoRedraw = false;
};

// What the window tells its form. Handlers may do anything, closing the window included.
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

class NativeWindow {
public:
    NativeWindow() = default;
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    virtual HWND Handle() const noexcept = 0;
    // The user has closed it: the form loads anew when next used.
    virtual bool Closed() const noexcept = 0;
    // Takes the window down and frees this object: at once, or, while one of the window's own
    // handlers runs, once that returns. No event reaches the form after this.
    virtual void Close() noexcept = 0;

    // The outer rectangle on the screen; raises forms::Error when the system cannot tell.
    virtual RECT Outer() const = 0;
    virtual Extent OuterSize() const = 0;
    virtual Extent ClientSize() const noexcept = 0;
    virtual void Move(std::int32_t left, std::int32_t top) = 0;
    // The window's region in window coordinates, empty without one; every monitor's work area.
    virtual std::vector<RECT> FaceRects() const = 0;
    virtual std::vector<RECT> WorkAreas() const = 0;
    virtual void Show() = 0;

    // Before the look's picture or AutoRedraw changes take effect for the form.
    virtual void PictureChanged() = 0;
    virtual void AutoRedrawChanging(bool on) = 0;
    // What drawing covers: the persistent image while AutoRedraw is on, else the client area.
    virtual Extent DrawingSize() const noexcept = 0;
    // Inside the client area; NoColor when the system cannot tell.
    virtual Color Pixel(std::int32_t x, std::int32_t y) const = 0;
    // Spans inside the drawing size, in one colour; EndDrawing lets what was drawn show.
    virtual void FillSpans(Color color, std::span<const Span> spans) = 0;
    // Screen pixels a pixel each way. Above 1 (a scaled desktop whose system leaves the scaling
    // to the backend), FillSpans draws only where Pixel reads, and the window gets each circle
    // again at the screen's resolution through FillScreenSpans, within DrawingSize x the scale.
    virtual std::int32_t ScreenScale() const noexcept = 0;
    virtual void FillScreenSpans(Color color, std::span<const Span> spans) = 0;
    virtual void EndDrawing() = 0;

    virtual void StartTimer(std::uintptr_t id, std::uint32_t milliseconds) = 0;
    virtual void StopTimer(std::uintptr_t id) noexcept = 0;

protected:
    ~NativeWindow() = default;
};

constexpr Color NoColor = 0xFFFFFFFF;

struct NativeWindowCloser {
    void operator()(NativeWindow* window) const noexcept { window->Close(); }
};
using NativeWindowPtr = std::unique_ptr<NativeWindow, NativeWindowCloser>;

// Where and how large a new window is to be: the client area's size and the outer corner.
struct WindowPlace {
    std::int32_t left = 0, top = 0;
    std::int32_t clientWidth = 0, clientHeight = 0;
};

// The backend's window for a form, hidden; raises forms::Error when it cannot be made. `look`
// and `events` outlive it.
NativeWindowPtr CreateNativeWindow(const FormDefinition& definition, const WindowPlace& place, const FormLook& look,
                                   WindowEvents& events);

} // namespace forms
