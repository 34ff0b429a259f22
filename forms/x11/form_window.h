#pragma once
// A form's window on X11: its shape, its drawing (the client area's pixels in memory and on the
// server) and its input.
#include "backend.h"
#include "forms/platform/window.h"
#include "images.h"

#include <array>

namespace forms::x11 {

// Spans of one colour for the window, sent in as few requests as a fixed buffer allows; nothing
// is flushed here, so a tick's circles leave together when the loop next waits.
class SpanBatch {
public:
    void Begin(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc, std::uint32_t pixel) noexcept;
    void Add(std::int32_t left, std::int32_t row, std::int32_t right) noexcept;
    void Send() noexcept;

private:
    std::array<xcb_rectangle_t, 256> rects_{};
    std::uint32_t count_ = 0;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
    // The graphics context's colour as last set: set again, it would cost a request.
    std::uint32_t foreground_ = 0;
    bool foregroundSet_ = false;
};

class FormWindow final : public platform::Window {
public:
    FormWindow(const platform::Look& look, platform::WindowEvents& events) noexcept : look_(look), events_(&events) {}
    ~FormWindow() = default;

    void Create(const platform::WindowKind& kind, const platform::WindowPlace& place);

    std::uintptr_t Handle() const noexcept override { return window_->handle; }
    bool Closed() const noexcept override { return !window_->Live(); }
    void Close() noexcept override;

    Rect Outer() const override;
    Extent OuterSize() const override;
    Extent ClientSize() const noexcept override;
    void Move(std::int32_t left, std::int32_t top) override;
    void Resize(std::int32_t width, std::int32_t height) override;
    void SetTopmost() override;
    void Show() override;

    bool SetShape(const std::vector<Rect>* rects) override;
    const std::vector<Rect>* Shape() const noexcept override;
    void Drag() override;

    void PictureChanged() override;
    void AutoRedrawChanging(bool on) override;
    Extent DrawingSize() const noexcept override;
    Color Pixel(std::int32_t x, std::int32_t y) const override;
    void FillSpans(Color color, std::span<const Span> spans) override;
    double ScreenScale() const noexcept override { return scale_; }
    void FillScreenSpans(Color color, std::span<const Span> spans) override;
    void EndDrawing() override;

    void StartTimer(std::uintptr_t id, std::uint32_t milliseconds) override;
    void StopTimer(std::uintptr_t id) noexcept override;

    // From the event loop and the window functions.
    void Dispatch(const xcb_generic_event_t& event);
    void Resized();
    void Tick(std::uintptr_t id);
    void SendShape();

private:
    void RenewBuffers(bool keepDrawing);
    void RenewBare();
    Color Bare(std::int32_t x, std::int32_t y) const noexcept;
    Color ScreenBare(std::int32_t x, std::int32_t y) const noexcept;
    void ShowBare(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) noexcept;
    void KeepPixels() const;
    void DropPixels() noexcept;
    void Repaint(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    void Press(const xcb_button_press_event_t& event);
    // What the window shows, in the screen's pixels.
    const std::vector<Color>& Shown() const noexcept { return scale_ == 1 ? pixels_ : screenPixels_; }

    const platform::Look& look_;
    platform::WindowEvents* events_;  // none once the form lets go of the window
    std::unique_ptr<WindowRecord> window_;
    PixelFormat format_;

    // The client area's pixels in memory, kept only once they are needed: while AutoRedraw is
    // on, the persistent image from its first drawing (before, it is the bare picture); while it
    // is off, what the window shows, from the first time Point asks (read back from the server
    // once, then followed). The bare picture, the picture on the background, the server keeps
    // for Expose.
    std::int32_t width_ = 0, height_ = 0;
    mutable std::vector<Color> pixels_;
    // On a scaled desktop the window shows more pixels than the program counts: these, the
    // picture smoothly enlarged and the circles drawn at the screen's resolution. Empty at 1.
    std::int32_t scale_ = 1;
    std::int32_t screenWidth_ = 0, screenHeight_ = 0;
    std::vector<Color> screenPixels_;
    ServerPicture barePicture_;
    ScreenImage staging_;  // parts of Shown() on their way to the window; made when needed
    SpanBatch spans_;

    bool clickPending_ = false;  // the last press was a left one that may begin a double-click
    xcb_timestamp_t clickTime_ = 0;
    int clickX_ = 0, clickY_ = 0;
};

} // namespace forms::x11
