#include "forms/form.h"

#include "forms/circle_raster.h"
#include "forms/errors.h"
#include "forms/numbers.h"
#include "forms/timer.h"
#include "desktop.h"
#include "display.h"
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
    Color ScreenBare(std::int32_t x, std::int32_t y) const noexcept;
    void ShowBare(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) noexcept;
    void Repaint(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    void Press(const XButtonEvent& event);
    // What the window shows, in the screen's pixels.
    const std::vector<Color>& Shown() const noexcept { return scale == 1 ? pixels : screenPixels; }
    void PaintDisc(std::vector<Color>& buffer, std::int32_t bufferWidth, std::int32_t bufferHeight, const Disc& disc,
                   Color color, bool toWindow);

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
    // On a scaled desktop the window shows more pixels than the program counts: these, the
    // picture smoothly enlarged and the circles drawn at the screen's resolution. Empty at 1.
    std::int32_t scale = 1;
    std::int32_t screenWidth = 0, screenHeight = 0;
    std::vector<Color> screenPixels;
    x11::ServerPicture barePicture;
    x11::ScreenImage staging;  // parts of Shown() on their way to the window; made when needed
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
    scale = x11::Mapping().Scale();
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
    const std::vector<Color> old = std::move(pixels), oldScreen = std::move(screenPixels);
    const std::int32_t oldWidth = width, oldHeight = height, oldScreenWidth = screenWidth, oldScale = scale;
    scale = x11::Mapping().Scale();  // the desktop's, which may have changed meanwhile
    width = window->width;
    height = window->height;
    screenWidth = width * scale;
    screenHeight = height * scale;
    RenewBare();
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (scale != 1)
        screenPixels.resize(static_cast<std::size_t>(screenWidth) * static_cast<std::size_t>(screenHeight));
    ShowBare(0, 0, width, height);
    if (!keepDrawing)
        return;
    const auto keep = [](const std::vector<Color>& from, std::int32_t fromWidth, std::vector<Color>& to,
                         std::int32_t toWidth, std::int32_t w, std::int32_t h) {
        for (std::int32_t y = 0; y < h; ++y)
            std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(y) * fromWidth, w,
                        to.begin() + static_cast<std::ptrdiff_t>(y) * toWidth);
    };
    const std::int32_t w = std::min(width, oldWidth), h = std::min(height, oldHeight);
    keep(old, oldWidth, pixels, width, w, h);
    if (scale == 1)
        return;
    if (scale == oldScale) {
        keep(oldScreen, oldScreenWidth, screenPixels, screenWidth, w * scale, h * scale);
        return;
    }
    // At another scale what was drawn comes back enlarged from the program's pixels; the
    // picture beneath stays smooth.
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const Color color = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            if (color == Bare(x, y))
                continue;
            for (std::int32_t row = y * scale; row < (y + 1) * scale; ++row)
                std::fill_n(screenPixels.begin() + static_cast<std::ptrdiff_t>(row) * screenWidth + x * scale, scale, color);
        }
}

void Form::Native::RenewBare()
{
    barePicture.Reset(window->display, window->id, window->gc, screenWidth, screenHeight,
                      [this](std::int32_t x, std::int32_t y) { return ScreenBare(x, y); });
    staging.Reset(window->display, 0, 0);
}

Color Form::Native::Bare(std::int32_t x, std::int32_t y) const noexcept
{
    const Picture::Native* shown = picture.native();
    return shown && x < shown->width && y < shown->height ? shown->At(x, y) : backColor;
}

// A screen pixel of the bare picture enlarged: each channel weighed between the four nearest of
// the program's pixels, from their centres.
Color Form::Native::ScreenBare(std::int32_t x, std::int32_t y) const noexcept
{
    if (scale == 1)
        return Bare(x, y);
    const double fx = std::max((x + 0.5) / scale - 0.5, 0.0), fy = std::max((y + 0.5) / scale - 0.5, 0.0);
    const std::int32_t x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
    const std::int32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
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

// The bare picture into `pixels` over the rectangle, which lies inside the client area, and
// into the screen's pixels under it.
void Form::Native::ShowBare(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) noexcept
{
    for (std::int32_t row = y; row < y + h; ++row) {
        Color* line = pixels.data() + static_cast<std::ptrdiff_t>(row) * width;
        for (std::int32_t column = x; column < x + w; ++column)
            line[column] = Bare(column, row);
    }
    if (scale == 1)
        return;
    for (std::int32_t row = y * scale; row < (y + h) * scale; ++row) {
        Color* line = screenPixels.data() + static_cast<std::ptrdiff_t>(row) * screenWidth;
        for (std::int32_t column = x * scale; column < (x + w) * scale; ++column)
            line[column] = ScreenBare(column, row);
    }
}

// What Expose asks for: the persistent image, or else the bare picture, which the window then
// shows again.
// In the screen's pixels.
void Form::Native::Repaint(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    const std::int32_t right = std::min(x + w, screenWidth), bottom = std::min(y + h, screenHeight);
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x >= right || y >= bottom)
        return;
    w = right - x;
    h = bottom - y;
    if (autoRedraw) {
        // Made at the first need, not for every scan of a hidden window.
        if (staging.Empty())
            staging.Reset(window->display, screenWidth, screenHeight);
        staging.Store(Shown(), x, y, w, h);
        staging.Put(window->display, window->id, window->gc, x, y, w, h);
        return;
    }
    barePicture.Copy(window->id, window->gc, x, y, w, h);
    // The program's pixels that the rectangle touches.
    const std::int32_t left = x / scale, top = y / scale;
    ShowBare(left, top, (right + scale - 1) / scale - left, (bottom + scale - 1) / scale - top);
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
        owner.Form_MouseDown(button, static_cast<std::int16_t>(shift), Units(event.x / scale), Units(event.y / scale));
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
    const RECT rect = x11::WindowRect(window);
    const RECT reached = x11::Reachable(rect);
    if (reached.left != rect.left || reached.top != rect.top)
        x11::MoveWindow(window, reached.left, reached.top);
    XMapRaised(window.display, window.id);
    window.mapped = true;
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
        native.Repaint(0, 0, native.screenWidth, native.screenHeight);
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

void Form::Native::PaintDisc(std::vector<Color>& buffer, std::int32_t bufferWidth, std::int32_t bufferHeight,
                             const Disc& disc, Color color, bool toWindow)
{
    // Only the rows and columns inside the client area: a huge circle costs no more.
    const std::int32_t first = std::max<std::int32_t>(disc.Top(), 0);
    const std::int32_t last = std::min<std::int32_t>(disc.Bottom(), bufferHeight - 1);
    Color current = 0;
    const auto span = [&](std::int32_t row, std::int32_t left, std::int32_t right) {
        left = std::max<std::int32_t>(left, 0);
        right = std::min<std::int32_t>(right, bufferWidth - 1);
        if (left > right)
            return;
        std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(row) * bufferWidth + left, right - left + 1, current);
        if (toWindow)
            spans.Add(left, row, right);
    };
    const auto begin = [&](Color c) {
        current = c;
        if (toWindow)
            spans.Begin(window->display, window->id, window->gc, format.Pixel(c));
    };

    const bool solid = fillStyle == FillSolid;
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
    spans.Send();
    if (solid) {
        begin(fillColor);
        for (std::int32_t row = first; row <= last; ++row) {
            std::int32_t left = 0, right = 0;
            if (disc.InnerRow(row, left, right))
                span(row, left, right);
        }
        spans.Send();
    }
}

void Form::Circle(float x, float y, float radius, Color color)
{
    Native& native = Loaded();
    if (native.width <= 0 || native.height <= 0)
        return;
    // An unmapped window keeps nothing drawn on it; Expose paints it once it shows.
    const bool toWindow = native.window->mapped;
    const double cx = native.PixelsX(x), cy = native.PixelsY(y), r = native.PixelsX(radius);
    const std::int32_t s = native.scale;
    native.PaintDisc(native.pixels, native.width, native.height, Disc(cx, cy, r), color, toWindow && s == 1);
    // On a scaled desktop the window gets the disc at the screen's resolution, about the centre
    // of the program's pixel.
    if (s != 1)
        native.PaintDisc(native.screenPixels, native.screenWidth, native.screenHeight,
                         Disc((cx + 0.5) * s - 0.5, (cy + 0.5) * s - 0.5, r * s), color, toWindow);
}

} // namespace forms
