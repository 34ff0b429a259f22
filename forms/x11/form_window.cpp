#include "form_window.h"
#include "forms/posix/resources.h"

#include "forms/errors.h"
#include "forms/numbers.h"
#include "forms/platform/events.h"
#include "forms/platform/report.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace forms::x11 {

namespace {

// Two presses of the left button this close make a double-click: X has no setting for it, and
// these are the usual desktop values.
constexpr unsigned long DoubleClickMilliseconds = 400;
constexpr int DoubleClickPixels = 4;

// The protocol's rectangles have 16-bit corners and sizes: what lies beyond cannot show anyway.
// The shape is in the program's pixels, the window's in the screen's.
xcb_rectangle_t ToXRectangle(const Rect& rect, std::int64_t scale) noexcept
{
    constexpr std::int64_t low = std::numeric_limits<short>::min(), high = std::numeric_limits<short>::max();
    const std::int64_t left = std::clamp<std::int64_t>(rect.left * scale, low, high);
    const std::int64_t top = std::clamp<std::int64_t>(rect.top * scale, low, high);
    const std::int64_t right = std::clamp<std::int64_t>(rect.right * scale, left, left + std::numeric_limits<unsigned short>::max());
    const std::int64_t bottom = std::clamp<std::int64_t>(rect.bottom * scale, top, top + std::numeric_limits<unsigned short>::max());
    return xcb_rectangle_t{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                           static_cast<std::uint16_t>(right - left), static_cast<std::uint16_t>(bottom - top)};
}

} // namespace

void SpanBatch::Begin(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc, std::uint32_t pixel) noexcept
{
    connection_ = connection;
    window_ = window;
    if (gc != gc_)
        foregroundSet_ = false;
    gc_ = gc;
    if (foregroundSet_ && foreground_ == pixel)
        return;
    xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &pixel);
    foreground_ = pixel;
    foregroundSet_ = true;
}

void SpanBatch::Add(std::int32_t left, std::int32_t row, std::int32_t right) noexcept
{
    if (count_ == rects_.size())
        Send();
    // Within the client area, which X limits to 16 bits.
    rects_[count_++] = xcb_rectangle_t{static_cast<std::int16_t>(left), static_cast<std::int16_t>(row),
                                       static_cast<std::uint16_t>(right - left + 1), 1};
}

void SpanBatch::Send() noexcept
{
    if (count_ > 0)
        xcb_poly_fill_rectangle(connection_, window_, gc_, count_, rects_.data());
    count_ = 0;
}

void FormWindow::Create(const platform::WindowKind& kind, const platform::WindowPlace& place)
{
    Acted();
    format_ = FormVisual().format;
    window_ = CreateRecord(*this, kind, place.left, place.top, std::max(place.clientWidth, 0),
                               std::max(place.clientHeight, 0));
    RenewBuffers(false);
}

void FormWindow::Close() noexcept
{
    Acted();
    events_ = nullptr;
    if (window_)
        window_->TakeDown();
    Retire(std::unique_ptr<FormWindow>(this));
}

// The buffers at the window's client size; the drawing that fits stays when asked to.
void FormWindow::RenewBuffers(bool keepDrawing)
{
    const std::vector<Color> old = std::move(pixels_), oldScreen = std::move(screenPixels_);
    const std::int32_t oldWidth = width_, oldHeight = height_, oldScreenWidth = screenWidth_, oldScale = scale_;
    scale_ = Mapping().Scale();  // the desktop's, which may have changed meanwhile
    width_ = window_->width;
    height_ = window_->height;
    screenWidth_ = width_ * scale_;
    screenHeight_ = height_ * scale_;
    RenewBare();
    if (scale_ == 1) {
        // The pixels in memory only once something needs them.
        if (!keepDrawing || old.empty())
            return;
        KeepPixels();
        const std::int32_t w = std::min(width_, oldWidth), h = std::min(height_, oldHeight);
        for (std::int32_t y = 0; y < h; ++y)
            std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(y) * oldWidth, w,
                        pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_);
        return;
    }
    pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    if (scale_ != 1)
        screenPixels_.resize(static_cast<std::size_t>(screenWidth_) * static_cast<std::size_t>(screenHeight_));
    ShowBare(0, 0, width_, height_);
    if (!keepDrawing)
        return;
    const auto keep = [](const std::vector<Color>& from, std::int32_t fromWidth, std::vector<Color>& to,
                         std::int32_t toWidth, std::int32_t w, std::int32_t h) {
        for (std::int32_t y = 0; y < h; ++y)
            std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(y) * fromWidth, w,
                        to.begin() + static_cast<std::ptrdiff_t>(y) * toWidth);
    };
    const std::int32_t w = std::min(width_, oldWidth), h = std::min(height_, oldHeight);
    keep(old, oldWidth, pixels_, width_, w, h);
    if (scale_ == 1)
        return;
    if (scale_ == oldScale) {
        keep(oldScreen, oldScreenWidth, screenPixels_, screenWidth_, w * scale_, h * scale_);
        return;
    }
    // At another scale what was drawn comes back enlarged from the program's pixels; the
    // picture beneath stays smooth.
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const Color color = pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
            if (color == Bare(x, y))
                continue;
            for (std::int32_t row = y * scale_; row < (y + 1) * scale_; ++row)
                std::fill_n(screenPixels_.begin() + static_cast<std::ptrdiff_t>(row) * screenWidth_ + x * scale_, scale_,
                            color);
        }
}

void FormWindow::RenewBare()
{
    barePicture_.Reset(State().connection.get(), window_->id, window_->gc, screenWidth_, screenHeight_,
                       [this](std::int32_t x, std::int32_t y) { return ScreenBare(x, y); });
    staging_.Reset(0, 0);
}

Color FormWindow::Bare(std::int32_t x, std::int32_t y) const noexcept
{
    // Every picture of this backend's is one of its own.
    const auto* shown = static_cast<const MemoryImage*>(look_.picture);
    return shown && x < shown->Width() && y < shown->Height() ? shown->At(x, y) : look_.backColor;
}

// A screen pixel of the bare picture enlarged: each channel weighed between the four nearest of
// the program's pixels, from their centres.
Color FormWindow::ScreenBare(std::int32_t x, std::int32_t y) const noexcept
{
    if (scale_ == 1)
        return Bare(x, y);
    const double fx = std::max((x + 0.5) / scale_ - 0.5, 0.0), fy = std::max((y + 0.5) / scale_ - 0.5, 0.0);
    const std::int32_t x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
    const std::int32_t x1 = std::min(x0 + 1, width_ - 1), y1 = std::min(y0 + 1, height_ - 1);
    const double ax = fx - x0, ay = fy - y0;
    const Color corners[4] = {Bare(x0, y0), Bare(x1, y0), Bare(x0, y1), Bare(x1, y1)};
    const double weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
    Color mixed = 0;
    for (const unsigned shift : {0u, 8u, 16u}) {
        double channel = 0;
        for (int i = 0; i < 4; ++i)
            channel += weights[i] * static_cast<double>((corners[i] >> shift) & 0xFFu);
        mixed |= static_cast<Color>(std::min(channel + 0.5, 255.0)) << shift;
    }
    return mixed;
}

// The bare picture into `pixels_` over the rectangle, which lies inside the client area, and
// into the screen's pixels under it.
void FormWindow::ShowBare(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) noexcept
{
    if (pixels_.empty())
        return;
    for (std::int32_t row = y; row < y + h; ++row) {
        Color* line = pixels_.data() + static_cast<std::ptrdiff_t>(row) * width_;
        for (std::int32_t column = x; column < x + w; ++column)
            line[column] = Bare(column, row);
    }
    if (scale_ == 1)
        return;
    for (std::int32_t row = y * scale_; row < (y + h) * scale_; ++row) {
        Color* line = screenPixels_.data() + static_cast<std::ptrdiff_t>(row) * screenWidth_;
        for (std::int32_t column = x * scale_; column < (x + w) * scale_; ++column)
            line[column] = ScreenBare(column, row);
    }
}

// At 1, the pixels in memory from now on: the persistent image starts as the bare picture, what
// the window shows is read from the server (an unmapped window shows the bare picture once mapped).
// On a scaled desktop they are always kept.
void FormWindow::KeepPixels() const
{
    if (!pixels_.empty() || width_ <= 0 || height_ <= 0)
        return;
    if (!look_.autoRedraw && window_->mapped && scale_ == 1)
        pixels_ = ReadPixels(State().connection.get(), window_->id, width_, height_);
    if (!pixels_.empty())
        return;
    pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    for (std::int32_t y = 0; y < height_; ++y)
        for (std::int32_t x = 0; x < width_; ++x)
            pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] =
                Bare(x, y);
}

void FormWindow::DropPixels() noexcept
{
    if (scale_ == 1)
        std::vector<Color>().swap(pixels_);
}

// What Expose asks for, in the screen's pixels: the persistent image, or else the bare picture,
// which the window then shows again.
void FormWindow::Repaint(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    const std::int32_t right = std::min(x + w, screenWidth_), bottom = std::min(y + h, screenHeight_);
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x >= right || y >= bottom)
        return;
    w = right - x;
    h = bottom - y;
    if (look_.autoRedraw && !pixels_.empty()) {
        // Made at the first need, not for every scan of a hidden window.
        if (staging_.Empty())
            staging_.Reset(screenWidth_, screenHeight_);
        staging_.Store(Shown(), x, y, w, h);
        staging_.Put(State().connection.get(), window_->id, window_->gc, x, y, w, h);
        return;
    }
    barePicture_.Copy(window_->id, window_->gc, x, y, w, h);
    // The program's pixels that the rectangle touches.
    const std::int32_t left = x / scale_, top = y / scale_;
    ShowBare(left, top, (right + scale_ - 1) / scale_ - left, (bottom + scale_ - 1) / scale_ - top);
}

void FormWindow::Press(const xcb_button_press_event_t& event)
{
    std::int16_t button = 0;
    switch (event.detail) {
    case 1: button = LeftButton; break;
    case 2: button = MiddleButton; break;
    case 3: button = RightButton; break;
    default: return;  // the wheel
    }
    if (button == LeftButton) {
        // Server time is 32 bits of milliseconds and wraps.
        const std::uint32_t elapsed = event.time - clickTime_;
        const bool second = clickPending_ && elapsed <= DoubleClickMilliseconds &&
                            std::abs(event.root_x - clickX_) <= DoubleClickPixels &&
                            std::abs(event.root_y - clickY_) <= DoubleClickPixels;
        clickPending_ = !second;  // after a double-click the next press starts over
        clickTime_ = event.time;
        clickX_ = event.root_x;
        clickY_ = event.root_y;
        if (second) {
            if (events_)
                events_->DblClick();
            return;
        }
    } else {
        clickPending_ = false;
    }
    int shift = 0;
    if (event.state & XCB_MOD_MASK_SHIFT)
        shift |= ShiftMask;
    if (event.state & XCB_MOD_MASK_CONTROL)
        shift |= CtrlMask;
    if (event.state & XCB_MOD_MASK_1)
        shift |= AltMask;
    if (events_)
        events_->MouseDown(button, static_cast<std::int16_t>(shift), event.event_x / scale_, event.event_y / scale_);
}

void FormWindow::Dispatch(const xcb_generic_event_t& event)
{
    switch (EventType(event)) {
    case XCB_EXPOSE: {
        const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
        if (events_)
            events_->PixelsChanging();
        Repaint(expose.x, expose.y, expose.width, expose.height);
        break;
    }
    case XCB_BUTTON_PRESS:
        Press(reinterpret_cast<const xcb_button_press_event_t&>(event));
        break;
    case XCB_MAP_NOTIFY:
        Placed(*window_);
        break;
    case XCB_CONFIGURE_NOTIFY:
        Configured(*window_, event);
        break;
    case XCB_DESTROY_NOTIFY:
        // Ours are taken down with their record, so this one another client destroyed, or the
        // window it was put into. Made again, it would only meet the same client again: the
        // program ends, and the lock goes with it.
        if ((event.response_type & 0x80) == 0 &&
            reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window == window_->id) {
            platform::Complain("another client destroyed the window on the X display " + State().displayName);
            platform::Exit();
        }
        break;
    case XCB_CLIENT_MESSAGE: {
        // Closed by the user: the form loads anew when next used, as on Windows.
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (message.type == Ewmh().WM_PROTOCOLS && message.format == 32 &&
            message.data.data32[0] == Atoms().wmDeleteWindow)
            window_->TakeDown();
        break;
    }
    default:
        break;
    }
}

void FormWindow::Resized()
{
    if (!window_)  // not while the window is being made: the buffers come after it
        return;
    if (events_)
        events_->PixelsChanging();
    RenewBuffers(look_.autoRedraw);
}

void FormWindow::Tick(std::uintptr_t id)
{
    if (events_)
        events_->TimerTick(id);
}

Rect FormWindow::Outer() const
{
    return RecordRect(*window_);
}

// The frame a window manager may add is its own; the program's outer size is its client size.
Extent FormWindow::OuterSize() const
{
    return Extent{window_->width, window_->height};
}

Extent FormWindow::ClientSize() const noexcept
{
    return Extent{width_, height_};
}

void FormWindow::Move(std::int32_t left, std::int32_t top)
{
    Acted();
    MoveRecord(*window_, left, top);
}

void FormWindow::Resize(std::int32_t width, std::int32_t height)
{
    Acted();
    ResizeRecord(*window_, width, height);
}

void FormWindow::SetTopmost()
{
    Acted();
    MakeTopmost(*window_);
}

void FormWindow::Show()
{
    Acted();
    MapRecord(*window_);
    xcb_flush(State().connection.get());
    // The picture and the icon are the server's now: their bytes would only sit resident.
    posix::ForgetResourcePages();
}

bool FormWindow::SetShape(const std::vector<Rect>* rects)
{
    Acted();
    if (!State().inputShape)
        return false;
    window_->shape.reset();
    if (rects)
        window_->shape = *rects;
    SendShape();
    return true;
}

const std::vector<Rect>* FormWindow::Shape() const noexcept
{
    return window_->shape ? &*window_->shape : nullptr;
}

// Where the window is not drawn it takes no input either: presses there go to what lies
// beneath. The server redraws what the change uncovers by itself. With alpha, the compositors
// that ignore the shape show the window's pixels outside it, where the server draws nothing:
// pixels it has just made, of value 0, transparent, at each change (Xvfb, Xwayland).
void FormWindow::SendShape()
{
    xcb_connection_t* c = State().connection.get();
    std::vector<xcb_rectangle_t> rects;
    const std::int64_t scale = Mapping().Scale();
    if (window_->shape)
        for (const Rect& rect : *window_->shape) {
            const xcb_rectangle_t r = ToXRectangle(rect, scale);
            if (r.width > 0 && r.height > 0)
                rects.push_back(r);
        }
    for (const xcb_shape_kind_t kind : {XCB_SHAPE_SK_BOUNDING, XCB_SHAPE_SK_INPUT}) {
        if (window_->shape)
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, window_->id, 0, 0,
                                 static_cast<std::uint32_t>(rects.size()), rects.data());
        else
            xcb_shape_mask(c, XCB_SHAPE_SO_SET, kind, window_->id, 0, 0, XCB_PIXMAP_NONE);
    }
}

void FormWindow::Drag()
{
    Acted();
    DragRecord(*window_);
}

void FormWindow::PictureChanged()
{
    Acted();
    RenewBare();
    if (look_.autoRedraw)
        DropPixels();  // the image starts again from the bare picture
    ShowBare(0, 0, width_, height_);
    if (window_->mapped)
        Repaint(0, 0, screenWidth_, screenHeight_);
}

// Turned on, the image starts from the bare picture; turned off, the window keeps showing what
// it shows.
void FormWindow::AutoRedrawChanging(bool on)
{
    Acted();
    // What the window shows is read again when next asked for.
    if (on || window_->mapped)
        DropPixels();
    if (on)
        ShowBare(0, 0, width_, height_);
    staging_.Reset(0, 0);
}

Extent FormWindow::DrawingSize() const noexcept
{
    return Extent{width_, height_};
}

Color FormWindow::Pixel(std::int32_t x, std::int32_t y) const
{
    if (pixels_.empty()) {
        if (look_.autoRedraw)
            return Bare(x, y);
        KeepPixels();
    }
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void FormWindow::FillSpans(Color color, std::span<const Span> spans)
{
    Acted();
    // An unmapped window keeps nothing drawn on it; Expose paints it once it shows. On a scaled
    // desktop the window takes the screen's spans instead.
    const bool toWindow = window_->mapped && scale_ == 1;
    if (toWindow)
        spans_.Begin(State().connection.get(), window_->id, window_->gc, format_.Pixel(color));
    if (look_.autoRedraw)
        KeepPixels();
    const bool kept = !pixels_.empty();
    for (const Span& span : spans) {
        if (kept)
            std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(span.row) * width_ + span.left,
                        span.right - span.left + 1, color);
        if (toWindow)
            spans_.Add(span.left, span.row, span.right);
    }
    spans_.Send();
}

void FormWindow::FillScreenSpans(Color color, std::span<const Span> spans)
{
    Acted();
    const bool toWindow = window_->mapped;
    if (toWindow)
        spans_.Begin(State().connection.get(), window_->id, window_->gc, format_.Pixel(color));
    for (const Span& span : spans) {
        std::fill_n(screenPixels_.begin() + static_cast<std::ptrdiff_t>(span.row) * screenWidth_ + span.left,
                    span.right - span.left + 1, color);
        if (toWindow)
            spans_.Add(span.left, span.row, span.right);
    }
    spans_.Send();
}

void FormWindow::EndDrawing() {}

void FormWindow::StartTimer(std::uintptr_t id, std::uint32_t milliseconds)
{
    Acted();
    State().timers.Start(window_->handle, id, std::chrono::milliseconds(milliseconds), Clock::now().time_since_epoch());
}

void FormWindow::StopTimer(std::uintptr_t id) noexcept
{
    Acted();
    State().timers.Stop(window_->handle, id);
}

void Dispatch(WindowRecord& window, const xcb_generic_event_t& event)
{
    window.form.Dispatch(event);
}

void ClientResized(WindowRecord& window)
{
    window.form.Resized();
}

void RaiseTimer(WindowRecord& window, std::uintptr_t id)
{
    window.form.Tick(id);
}

void ApplyShape(WindowRecord& window)
{
    if (window.shape && State().inputShape)
        window.form.SendShape();
}

} // namespace forms::x11

namespace forms::platform {

WindowPtr MakeWindow(const WindowKind& kind, const WindowPlace& place, const Look& look, WindowEvents& events)
{
    auto window = std::make_unique<x11::FormWindow>(look, events);
    window->Create(kind, place);
    return WindowPtr(window.release());
}

Window* WindowByHandle(std::uintptr_t handle) noexcept
{
    x11::WindowRecord* record = x11::FindRecord(handle);
    return record ? &record->form : nullptr;
}

} // namespace forms::platform
