#include "forms/form.h"

#include "forms/circle_raster.h"
#include "forms/errors.h"
#include "forms/numbers.h"
#include "forms/reach.h"
#include "forms/timer.h"
#include "display.h"
#include "monitors.h"
#include "native.h"
#include "screen_image.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace forms {

namespace {

constexpr Color NoColor = 0xFFFFFFFF;
constexpr float TwipsPerPixel = 15;  // 96 dpi, what the Windows build always sees
// Two presses of the left button this close make a double-click: X has no setting for it, and
// these are the usual desktop values.
constexpr unsigned long DoubleClickMilliseconds = 400;
constexpr int DoubleClickPixels = 4;

// Spans of one colour for the window, sent in as few requests as a fixed buffer allows; nothing
// is flushed here, so a tick's circles leave together when the loop next waits.
class SpanBatch {
public:
    void Begin(Display* display, Window window, GC gc, unsigned long pixel) noexcept
    {
        display_ = display;
        window_ = window;
        gc_ = gc;
        XSetForeground(display, gc, pixel);
    }
    void Add(std::int32_t left, std::int32_t row, std::int32_t right) noexcept
    {
        if (count_ == static_cast<int>(rects_.size()))
            Send();
        // Within the client area, which X limits to 16 bits.
        rects_[static_cast<std::size_t>(count_++)] = XRectangle{static_cast<short>(left), static_cast<short>(row),
                                                               static_cast<unsigned short>(right - left + 1), 1};
    }
    void Send() noexcept
    {
        if (count_ > 0)
            XFillRectangles(display_, window_, gc_, rects_.data(), count_);
        count_ = 0;
    }

private:
    std::array<XRectangle, 256> rects_{};
    int count_ = 0;
    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
};

} // namespace

struct Form::Native {
    explicit Native(Form& form) noexcept : owner(form) {}

    void Create(const FormDefinition& definition);
    void StartTimers();
    double PixelsX(float units) const { return scaleMode == ScaleTwips ? static_cast<double>(units) / TwipsPerPixel : units; }
    double PixelsY(float units) const { return PixelsX(units); }
    float Units(std::int32_t count) const { return static_cast<float>(count) * (scaleMode == ScaleTwips ? TwipsPerPixel : 1.0f); }

    void RenewBuffers(bool keepDrawing);
    void RenewBare();
    Color Bare(std::int32_t x, std::int32_t y) const noexcept;
    void ShowBare(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) noexcept;
    void Repaint(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    void Press(const XButtonEvent& event);

    Form& owner;
    std::unique_ptr<HWND__> window;
    std::int16_t scaleMode = ScaleTwips;
    std::int16_t fillStyle = FillTransparent;
    Color backColor = 0xFFFFFF;
    Color fillColor = 0;
    bool autoRedraw = false;
    forms::Picture picture;
    x11::PixelFormat format;

    // The client area's pixels in memory, read by Point without asking the server: the
    // persistent image while AutoRedraw is on, else what the window was last painted with (the
    // server keeps no copy to read back cheaply). The bare picture, the picture on the
    // background, the server keeps for Expose.
    std::int32_t width = 0, height = 0;
    std::vector<Color> pixels;
    x11::ServerPicture barePicture;
    x11::ScreenImage staging;  // parts of `pixels` on their way to the window; made when needed
    SpanBatch spans;

    bool clickPending = false;  // the last press was a left one that may begin a double-click
    Time clickTime = 0;
    int clickX = 0, clickY = 0;
};

void Form::Native::Create(const FormDefinition& definition)
{
    if (definition.ScaleMode != ScaleTwips && definition.ScaleMode != ScalePixels)
        throw Error("invalid scale mode");
    format = x11::ScreenFormat(x11::Connection());
    scaleMode = definition.ScaleMode;
    fillStyle = definition.FillStyle;
    backColor = definition.BackColor & 0xFFFFFFu;
    if (definition.Picture)
        picture = Picture::FromResource(definition.Picture);
    const std::int32_t clientWidth = std::max(RoundToInt32(static_cast<double>(definition.ClientWidth) / TwipsPerPixel), 0);
    const std::int32_t clientHeight = std::max(RoundToInt32(static_cast<double>(definition.ClientHeight) / TwipsPerPixel), 0);
    const std::int32_t left = RoundToInt32(static_cast<double>(definition.Left) / TwipsPerPixel);
    const std::int32_t top = RoundToInt32(static_cast<double>(definition.Top) / TwipsPerPixel);
    window = x11::CreateFormWindow(*this, definition, left, top, clientWidth, clientHeight);
    RenewBuffers(false);
    autoRedraw = definition.AutoRedraw;
}

void Form::Native::StartTimers()
{
    const auto now = x11::Clock::now();
    for (Timer* timer : owner.timers_)
        if (timer->Interval() > 0) {  // an interval of 0 means the timer is off
            const x11::Clock::duration interval = std::chrono::milliseconds(timer->Interval());
            window->timers.push_back({timer, interval, now, now + interval});
        }
}

// The buffers at the window's client size; the drawing that fits stays when asked to.
void Form::Native::RenewBuffers(bool keepDrawing)
{
    const std::vector<Color> old = std::move(pixels);
    const std::int32_t oldWidth = width, oldHeight = height;
    width = window->width;
    height = window->height;
    RenewBare();
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    ShowBare(0, 0, width, height);
    if (!keepDrawing)
        return;
    const std::int32_t w = std::min(width, oldWidth), h = std::min(height, oldHeight);
    for (std::int32_t y = 0; y < h; ++y)
        std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(y) * oldWidth, w,
                    pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
}

void Form::Native::RenewBare()
{
    barePicture.Reset(window->display, window->id, window->gc, width, height,
                      [this](std::int32_t x, std::int32_t y) { return Bare(x, y); });
    staging.Reset(window->display, 0, 0);
}

Color Form::Native::Bare(std::int32_t x, std::int32_t y) const noexcept
{
    const Picture::Native* shown = picture.native();
    return shown && x < shown->width && y < shown->height ? shown->At(x, y) : backColor;
}

// The bare picture into `pixels` over the rectangle, which lies inside the client area.
void Form::Native::ShowBare(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) noexcept
{
    for (std::int32_t row = y; row < y + h; ++row) {
        Color* line = pixels.data() + static_cast<std::ptrdiff_t>(row) * width;
        for (std::int32_t column = x; column < x + w; ++column)
            line[column] = Bare(column, row);
    }
}

// What Expose asks for: the persistent image, or else the bare picture, which the window then
// shows again.
void Form::Native::Repaint(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    const std::int32_t right = std::min(x + w, width), bottom = std::min(y + h, height);
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x >= right || y >= bottom)
        return;
    w = right - x;
    h = bottom - y;
    if (autoRedraw) {
        // Made at the first need, not for every scan of a hidden window.
        if (staging.Empty())
            staging.Reset(window->display, width, height);
        staging.Store(pixels, x, y, w, h);
        staging.Put(window->display, window->id, window->gc, x, y, w, h);
        return;
    }
    barePicture.Copy(window->id, window->gc, x, y, w, h);
    ShowBare(x, y, w, h);
}

void Form::Native::Press(const XButtonEvent& event)
{
    std::int16_t button = 0;
    switch (event.button) {
    case Button1: button = LeftButton; break;
    case Button2: button = MiddleButton; break;
    case Button3: button = RightButton; break;
    default: return;  // the wheel
    }
    if (button == LeftButton) {
        // Server time is 32 bits of milliseconds and wraps.
        const unsigned long elapsed = (event.time - clickTime) & 0xFFFFFFFFu;
        const bool second = clickPending && elapsed <= DoubleClickMilliseconds &&
                            std::abs(event.x_root - clickX) <= DoubleClickPixels &&
                            std::abs(event.y_root - clickY) <= DoubleClickPixels;
        clickPending = !second;  // after a double-click the next press starts over
        clickTime = event.time;
        clickX = event.x_root;
        clickY = event.y_root;
        if (second) {
            try {
                owner.Form_DblClick();
            } catch (...) {
            }
            return;
        }
    } else {
        clickPending = false;
    }
    int shift = 0;
    if (event.state & x11::XShiftMask)
        shift |= ShiftMask;
    if (event.state & ControlMask)
        shift |= CtrlMask;
    if (event.state & Mod1Mask)
        shift |= AltMask;
    try {
        owner.Form_MouseDown(button, static_cast<std::int16_t>(shift), Units(event.x), Units(event.y));
    } catch (...) {
    }
}

namespace x11 {

void Dispatch(HWND__& window, const XEvent& event)
{
    Form::Native& native = window.form;
    switch (event.type) {
    case Expose:
        native.Repaint(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
        break;
    case ButtonPress:
        native.Press(event.xbutton);
        break;
    case MapNotify:
    case ConfigureNotify:
        x11::Placed(window);
        break;
    case ClientMessage:
        // Closed by the user: the form loads anew when next used, as on Windows.
        if (event.xclient.message_type == Atoms().wmProtocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == Atoms().wmDeleteWindow)
            native.window.reset();
        break;
    default:
        break;
    }
}

void ClientResized(Form::Native& form)
{
    if (form.window)  // not while the window is being made: the buffers come after it
        form.RenewBuffers(form.autoRedraw);
}

} // namespace x11

Form::Form(const FormDefinition& definition) : definition_(definition) {}

Form::~Form() = default;

Form::Native& Form::Loaded()
{
    if (native_ && native_->window)
        return *native_;
    native_.reset();  // what a window closed by the user left
    auto native = std::make_unique<Native>(*this);
    native->Create(definition_);
    native_ = std::move(native);
    native_->StartTimers();
    try {
        Form_Load();
    } catch (...) {
    }
    return *native_;
}

HWND Form::hWnd()
{
    return Loaded().window.get();
}

float Form::Left()
{
    return static_cast<float>(x11::WindowRect(*Loaded().window).left) * TwipsPerPixel;
}

void Form::SetLeft(float twips)
{
    HWND__& window = *Loaded().window;
    const std::int32_t left = RoundToInt32(static_cast<double>(twips) / TwipsPerPixel);
    x11::MoveWindow(window, left, x11::WindowRect(window).top);
}

float Form::Top()
{
    return static_cast<float>(x11::WindowRect(*Loaded().window).top) * TwipsPerPixel;
}

void Form::SetTop(float twips)
{
    HWND__& window = *Loaded().window;
    const std::int32_t top = RoundToInt32(static_cast<double>(twips) / TwipsPerPixel);
    x11::MoveWindow(window, x11::WindowRect(window).left, top);
}

// The frame a window manager may add is its own; the program's outer size is its client size.
float Form::Width()
{
    return static_cast<float>(Loaded().window->width) * TwipsPerPixel;
}

float Form::Height()
{
    return static_cast<float>(Loaded().window->height) * TwipsPerPixel;
}

void Form::Show()
{
    HWND__& window = *Loaded().window;
    RECT rect = x11::WindowRect(window);
    // A window without area still has a place that some monitor shows or not.
    const RECT probe{rect.left, rect.top, std::max(rect.right, rect.left + 1), std::max(rect.bottom, rect.top + 1)};
    const std::vector<RECT> monitors = x11::MonitorRects(window.display);
    if (std::none_of(monitors.begin(), monitors.end(), [&](const RECT& m) { return x11::Overlap(m, probe); })) {
        rect = IntoArea(rect, x11::WorkArea(window.display, x11::NearestMonitor(monitors, probe)));
        x11::MoveWindow(window, rect.left, rect.top);
    }
    x11::MapWindow(window);
    XFlush(window.display);
}

std::int16_t Form::ScaleMode()
{
    return Loaded().scaleMode;
}

void Form::SetScaleMode(std::int16_t mode)
{
    Native& native = Loaded();
    if (mode != ScaleTwips && mode != ScalePixels)
        throw Error("invalid scale mode");
    native.scaleMode = mode;
}

float Form::ScaleWidth()
{
    Native& native = Loaded();
    return native.Units(native.width);
}

float Form::ScaleHeight()
{
    Native& native = Loaded();
    return native.Units(native.height);
}

bool Form::AutoRedraw()
{
    return Loaded().autoRedraw;
}

void Form::SetAutoRedraw(bool on)
{
    Native& native = Loaded();
    if (on == native.autoRedraw)
        return;
    // Turned on, the image starts from the bare picture; turned off, the window keeps showing
    // what it shows.
    if (on)
        native.ShowBare(0, 0, native.width, native.height);
    native.autoRedraw = on;
}

const Picture& Form::Picture()
{
    return Loaded().picture;
}

void Form::SetPicture(forms::Picture picture)
{
    Native& native = Loaded();
    native.picture = std::move(picture);
    native.RenewBare();
    native.ShowBare(0, 0, native.width, native.height);
    if (native.window->mapped)
        native.Repaint(0, 0, native.width, native.height);
}

Color Form::Point(float x, float y)
{
    Native& native = Loaded();
    const std::int32_t px = RoundToInt32(native.PixelsX(x));
    const std::int32_t py = RoundToInt32(native.PixelsY(y));
    if (px < 0 || py < 0 || px >= native.width || py >= native.height)
        return NoColor;
    return native.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(native.width) + static_cast<std::size_t>(px)];
}

Color Form::FillColor()
{
    return Loaded().fillColor;
}

void Form::SetFillColor(Color color)
{
    Loaded().fillColor = color & 0xFFFFFFu;
}

void Form::Circle(float x, float y, float radius, Color color)
{
    Native& native = Loaded();
    const std::int32_t width = native.width, height = native.height;
    if (width <= 0 || height <= 0)
        return;
    HWND__& window = *native.window;
    // An unmapped window keeps nothing drawn on it; Expose paints it once it shows.
    const bool toWindow = window.mapped;
    const Disc disc(native.PixelsX(x), native.PixelsY(y), native.PixelsX(radius));
    // Only the rows and columns inside the client area: a huge circle costs no more.
    const std::int32_t first = std::max<std::int32_t>(disc.Top(), 0);
    const std::int32_t last = std::min<std::int32_t>(disc.Bottom(), height - 1);
    Color current = 0;
    const auto span = [&](std::int32_t row, std::int32_t left, std::int32_t right) {
        left = std::max<std::int32_t>(left, 0);
        right = std::min<std::int32_t>(right, width - 1);
        if (left > right)
            return;
        std::fill_n(native.pixels.begin() + static_cast<std::ptrdiff_t>(row) * width + left, right - left + 1, current);
        if (toWindow)
            native.spans.Add(left, row, right);
    };
    const auto begin = [&](Color c) {
        current = c;
        if (toWindow)
            native.spans.Begin(window.display, window.id, window.gc, native.format.Pixel(c));
    };

    const bool solid = native.fillStyle == FillSolid;
    begin(color & 0xFFFFFFu);
    for (std::int32_t row = first; row <= last; ++row) {
        std::int32_t left = 0, right = 0, innerLeft = 0, innerRight = 0;
        if (!disc.Row(row, left, right))
            continue;
        // Solid, the fill covers the inner part next; transparent, it must stay as it is.
        if (!solid && disc.InnerRow(row, innerLeft, innerRight)) {
            span(row, left, innerLeft - 1);
            span(row, innerRight + 1, right);
        } else {
            span(row, left, right);
        }
    }
    native.spans.Send();
    if (solid) {
        begin(native.fillColor);
        for (std::int32_t row = first; row <= last; ++row) {
            std::int32_t left = 0, right = 0;
            if (disc.InnerRow(row, left, right))
                span(row, left, right);
        }
        native.spans.Send();
    }
}

} // namespace forms
