// Windows in memory: what a form's window holds and shows, and the drag.
#include "forms/null/image.h"
#include "forms/null/state.h"

#include <algorithm>
#include <utility>

namespace forms::null {

namespace {

// A frame as a window manager might draw one: a caption above, a thin edge elsewhere.
constexpr Rect Framed{4, 24, 4, 4};

void Fill(std::vector<Color>& pixels, Extent size, Color color, std::span<const Span> spans) noexcept
{
    for (const Span& span : spans) {
        if (span.row < 0 || span.row >= size.height)
            continue;
        const std::int32_t left = std::max(span.left, 0), right = std::min(span.right, size.width - 1);
        if (left > right)
            continue;
        const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(span.row) * size.width;
        std::fill(row + left, row + right + 1, color);
    }
}

std::size_t Area(Extent size) noexcept
{
    return static_cast<std::size_t>(std::max(size.width, 0)) * static_cast<std::size_t>(std::max(size.height, 0));
}

} // namespace

NullWindow::NullWindow(std::uintptr_t handle, const platform::WindowKind& kind, const platform::WindowPlace& place,
                       const platform::Look& look, platform::WindowEvents& events)
    : handle_(handle), frame_(kind.framed ? Framed : Rect{}), corner_{place.left, place.top},
      client_{std::max(place.clientWidth, 0), std::max(place.clientHeight, 0)}, look_(look), events_(&events)
{
    if (look.autoRedraw)
        image_ = Bare();
    screen_.assign(Area(client_), look.backColor);
}

void NullWindow::Close() noexcept
{
    Changed();
    released_ = true;
    TheState().timers.StopAll(handle_);
    shown_ = false;
    if (busy_ == 0)
        Free();
}

void NullWindow::Free() noexcept
{
    Forget(this);  // frees this
}

void NullWindow::CloseAsTheUserDoes() noexcept
{
    userClosed_ = true;
    shown_ = false;
    TheState().timers.StopAll(handle_);
}

Rect NullWindow::Outer() const
{
    const Extent size = OuterSize();
    return {corner_.x, corner_.y, corner_.x + size.width, corner_.y + size.height};
}

Extent NullWindow::OuterSize() const
{
    return {client_.width + frame_.left + frame_.right, client_.height + frame_.top + frame_.bottom};
}

Point NullWindow::ClientCorner() const noexcept
{
    return {corner_.x + frame_.left, corner_.y + frame_.top};
}

void NullWindow::Move(std::int32_t left, std::int32_t top)
{
    Changed();
    corner_ = {left, top};
}

void NullWindow::Resize(std::int32_t width, std::int32_t height)
{
    Changed();
    const Extent client{std::max(width - frame_.left - frame_.right, 0), std::max(height - frame_.top - frame_.bottom, 0)};
    if (client == client_)
        return;
    events_->PixelsChanging();
    const Extent old = client_;
    client_ = client;
    if (look_.autoRedraw) {
        // The drawing stays where the two sizes overlap; what is new shows the bare picture.
        std::vector<Color> image = Bare();
        for (std::int32_t y = 0; y < std::min(old.height, client.height); ++y)
            std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(y) * old.width, std::min(old.width, client.width),
                        image.begin() + static_cast<std::ptrdiff_t>(y) * client.width);
        image_ = std::move(image);
    }
    screen_.assign(Area(client_), look_.backColor);
    Paint();
}

void NullWindow::SetTopmost()
{
    Changed();
    topmost_ = true;
}

void NullWindow::Show()
{
    Changed();
    if (shown_)
        return;
    shown_ = true;
    Repaint();
}

bool NullWindow::SetShape(const std::vector<Rect>* rects)
{
    Changed();
    if (rects)
        shape_ = *rects;
    else
        shape_.reset();
    return true;
}

bool NullWindow::Covers(Point at) const noexcept
{
    const Rect outer = Outer();
    if (at.x < outer.left || at.y < outer.top || at.x >= outer.right || at.y >= outer.bottom)
        return false;
    if (!shape_)
        return true;
    const Point in{at.x - outer.left, at.y - outer.top};
    return std::any_of(shape_->begin(), shape_->end(), [&](const Rect& r) {
        return in.x >= r.left && in.y >= r.top && in.x < r.right && in.y < r.bottom;
    });
}

// The window follows the pointer's scripted steps, as far as it moved from where the button went
// down, while the message loop goes on between the steps.
void NullWindow::Drag()
{
    Changed();
    State& state = TheState();
    if (state.dragSteps.empty())
        return;  // the button is up
    const std::vector<Step> steps = std::exchange(state.dragSteps, {});
    const Point start = state.pointer;
    const Point corner = corner_;
    for (const Step& step : steps) {
        RunUntil(state.now + step.after, handle_);
        if (!Live())
            return;  // gone meanwhile: nothing of it is touched again
        state.pointer = step.to;
        Changed();
        Move(corner.x + step.to.x - start.x, corner.y + step.to.y - start.y);
    }
}

void NullWindow::PictureChanged()
{
    Changed();
    if (look_.autoRedraw)
        image_ = Bare();
    Paint();
}

void NullWindow::AutoRedrawChanging(bool on)
{
    Changed();
    if (on)
        image_ = Bare();
    else
        image_ = {};
}

Extent NullWindow::DrawingSize() const noexcept
{
    return client_;
}

Color NullWindow::Pixel(std::int32_t x, std::int32_t y) const
{
    if (x < 0 || y < 0 || x >= client_.width || y >= client_.height)
        return platform::NoColor;
    const std::vector<Color>& pixels = look_.autoRedraw ? image_ : screen_;
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(client_.width) + static_cast<std::size_t>(x)];
}

void NullWindow::FillSpans(Color color, std::span<const Span> spans)
{
    Changed();
    Fill(look_.autoRedraw ? image_ : screen_, client_, color & 0xFFFFFFu, spans);
}

void NullWindow::EndDrawing()
{
    if (look_.autoRedraw && shown_)
        std::copy(image_.begin(), image_.end(), screen_.begin());
}

void NullWindow::StartTimer(std::uintptr_t id, std::uint32_t milliseconds)
{
    Changed();
    StopTimer(id);
    if (milliseconds == 0)
        return;
    TheState().timers.Start(handle_, id, std::chrono::milliseconds(milliseconds), Clock());
}

void NullWindow::StopTimer(std::uintptr_t id) noexcept
{
    Changed();
    TheState().timers.Stop(handle_, id);
}

void NullWindow::Repaint()
{
    events_->PixelsChanging();
    Paint();
}

// The picture unscaled at the top-left corner, on the back colour.
std::vector<Color> NullWindow::Bare() const
{
    std::vector<Color> pixels(Area(client_), look_.backColor & 0xFFFFFFu);
    if (const auto* picture = static_cast<const NullImage*>(look_.picture)) {
        const std::int32_t width = std::min(picture->Width(), client_.width);
        for (std::int32_t y = 0; y < std::min(picture->Height(), client_.height); ++y)
            std::copy_n(picture->Row(y), width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * client_.width);
    }
    return pixels;
}

// What the system paints by itself: the persistent image, or else the bare picture.
void NullWindow::Paint()
{
    if (!shown_)
        return;
    if (look_.autoRedraw)
        std::copy(image_.begin(), image_.end(), screen_.begin());
    else
        screen_ = Bare();
}

} // namespace forms::null

namespace forms::platform {

WindowPtr MakeWindow(const WindowKind& kind, const WindowPlace& place, const Look& look,
                       WindowEvents& events)
{
    null::State& state = null::TheState();
    null::Changed();
    state.windows.push_back(
        std::make_unique<null::NullWindow>(state.lastWindow + 1, kind, place, look, events));
    ++state.lastWindow;
    return WindowPtr(state.windows.back().get());
}

Window* WindowByHandle(std::uintptr_t handle) noexcept
{
    return null::Live(handle);
}

} // namespace forms::platform
