#pragma once
// A window held in memory: its place, shape, flags, timers and the pixels it shows.
#include "forms/platform/input.h"
#include "forms/platform/window.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace forms::null {

class NullWindow final : public platform::Window {
public:
    NullWindow(std::uintptr_t handle, const platform::WindowKind& kind, const platform::WindowPlace& place,
               const platform::Look& look, platform::WindowEvents& events);

    std::uintptr_t Handle() const noexcept override { return handle_; }
    bool Closed() const noexcept override { return userClosed_; }
    void Close() noexcept override;

    Rect Outer() const override;
    Extent OuterSize() const override;
    Extent ClientSize() const noexcept override { return client_; }
    void Move(std::int32_t left, std::int32_t top) override;
    void Resize(std::int32_t width, std::int32_t height) override;
    void SetTopmost() override;
    void Show() override;

    bool SetShape(const std::vector<Rect>* rects) override;
    const std::vector<Rect>* Shape() const noexcept override { return shape_ ? &*shape_ : nullptr; }
    void Drag() override;

    void PictureChanged() override;
    void AutoRedrawChanging(bool on) override;
    Extent DrawingSize() const noexcept override;
    Color Pixel(std::int32_t x, std::int32_t y) const override;
    void FillSpans(Color color, std::span<const Span> spans) override;
    double ScreenScale() const noexcept override { return 1; }
    void FillScreenSpans(Color color, std::span<const Span> spans) override { FillSpans(color, spans); }
    void EndDrawing() override;

    void StartTimer(std::uintptr_t id, std::uint32_t milliseconds) override;
    void StopTimer(std::uintptr_t id) noexcept override;

    // Neither closed by its form nor by the user: the system still serves it.
    bool Live() const noexcept { return !released_ && !userClosed_; }
    bool Shown() const noexcept { return shown_; }
    bool Topmost() const noexcept { return topmost_; }
    Point ClientCorner() const noexcept;
    const std::vector<Color>& Screen() const noexcept { return screen_; }
    // Whether the screen point is the window's: inside its rectangle and its shape.
    bool Covers(Point at) const noexcept;

    // Hands an event to the form, unless the window has gone; the window may go meanwhile, and is
    // freed once the outermost of its events is over.
    template <class Event>
    void Deliver(Event&& event)
    {
        if (!Live())
            return;
        ++busy_;
        event(*events_);
        if (--busy_ == 0 && released_)
            Free();
    }
    // Painted afresh by the system itself: the form first sends what it holds back.
    void Repaint();
    void CloseAsTheUserDoes() noexcept;

private:
    std::vector<Color> Bare() const;
    void Paint();
    void Free() noexcept;

    std::uintptr_t handle_;
    Rect frame_;  // the frame's thickness on each side, 0 without a border
    Point corner_;
    Extent client_;
    const platform::Look& look_;
    platform::WindowEvents* events_;
    std::optional<std::vector<Rect>> shape_;
    std::vector<Color> image_;   // the persistent image, while AutoRedraw is on
    std::vector<Color> screen_;  // what the window shows
    bool shown_ = false, topmost_ = false;
    bool userClosed_ = false, released_ = false;
    int busy_ = 0;  // how many of its events are being handled
};

} // namespace forms::null
