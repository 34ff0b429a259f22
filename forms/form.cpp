#include "forms/form.h"

#include "forms/application.h"
#include "forms/circle_memory.h"
#include "forms/circle_raster.h"
#include "forms/drawing_frames.h"
#include "forms/errors.h"
#include "forms/platform/desktop.h"
#include "forms/platform/window.h"
#include "forms/numbers.h"
#include "forms/reach.h"
#include "forms/screen_scale.h"
#include "forms/timer.h"

#include <algorithm>
#include <utility>

namespace forms {

namespace {

bool ValidScaleMode(std::int16_t mode) noexcept
{
    return mode == ScaleTwips || mode == ScalePixels;
}

} // namespace

// What a loaded form is: its window and the properties that last as long as the window does.
struct Form::State final : platform::WindowEvents {
    explicit State(Form& form) noexcept : owner(form) {}
    ~State()
    {
        if (ended_)
            *ended_ = true;
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    double PixelsX(float units) const { return scaleMode == ScaleTwips ? static_cast<double>(units) / twipsX : units; }
    double PixelsY(float units) const { return scaleMode == ScaleTwips ? static_cast<double>(units) / twipsY : units; }
    float UnitsX(std::int32_t pixels) const { return static_cast<float>(pixels) * (scaleMode == ScaleTwips ? twipsX : 1.0f); }
    float UnitsY(std::int32_t pixels) const { return static_cast<float>(pixels) * (scaleMode == ScaleTwips ? twipsY : 1.0f); }

    // An error that leaves a handler ends only that handler.
    void MouseDown(std::int16_t button, std::int16_t shift, std::int32_t x, std::int32_t y) override
    {
        try {
            owner.Form_MouseDown(button, shift, UnitsX(x), UnitsY(y));
        } catch (...) {
        }
    }
    void DblClick() override
    {
        try {
            owner.Form_DblClick();
        } catch (...) {
        }
    }
    // A tick's drawing goes out when the tick is over, and only if it changes the picture.
    void TimerTick(std::uintptr_t id) override
    {
        for (Timer* timer : owner.timers_)
            if (timer->id_ == id) {
                // The handler may end the form, and its drawing with it: then nothing here is
                // touched again.
                bool ended = false;
                bool* const outer = std::exchange(ended_, &ended);
                frames.Begin();
                circles.NewRound();
                timer->Raise();
                if (ended) {
                    if (outer)
                        *outer = true;
                    return;
                }
                ended_ = outer;
                if (window->Closed())
                    frames.End([](int, Color, std::span<const Span>) {});
                else if (frames.End(Sender()))
                    window->EndDrawing();
                return;
            }
    }
    void PixelsChanging() override
    {
        frames.Release(Sender());
        frames.Changed();
    }

    // Where held drawing goes: the pixels Point reads, or the screen's finer ones (ScreenScale).
    enum Target { ToImage, ToScreen };
    struct Send {
        State& state;
        void operator()(int target, Color color, std::span<const Span> spans) const
        {
            if (target == ToScreen)
                state.window->FillScreenSpans(color, spans);
            else
                state.window->FillSpans(color, spans);
        }
    };
    Send Sender() noexcept { return Send{*this}; }
    // What a tick holds goes out now: the pixels are to be read, or changed otherwise.
    void SendHeld()
    {
        frames.Release(Sender());
        window->EndDrawing();
    }

    Form& owner;
    float twipsX = 15, twipsY = 15;
    std::int16_t scaleMode = ScaleTwips;
    std::int16_t fillStyle = FillTransparent;
    Color fillColor = 0;
    forms::Picture picture;
    platform::Look look;  // its picture is the one above
    // A still tick draws the circles the tick before drew: their spans are kept. Room for the
    // face's, and more.
    CircleMemory circles{512};
    // Room for the face's tick, its four circles in two colours each, and more.
    DrawingFrames<Span> frames{16, 256};
    bool* ended_ = nullptr;  // set while a tick runs: told when the form goes meanwhile
    platform::WindowPtr window;            // last: it goes first, while what it reads is still there
};

Form::Form(const FormDefinition& definition) : definition_(definition)
{
    Screen.FormMade(definition);
}

Form::~Form()
{
    Screen.FormGone(definition_);
}

Form::State& Form::Loaded()
{
    if (state_ && !state_->window->Closed())
        return *state_;
    state_.reset();  // what a window closed by the user left
    if (!ValidScaleMode(definition_.ScaleMode))
        throw Error("invalid scale mode");
    auto state = std::make_unique<State>(*this);
    state->twipsX = Screen.TwipsPerPixelX();
    state->twipsY = Screen.TwipsPerPixelY();
    state->scaleMode = definition_.ScaleMode;
    state->fillStyle = definition_.FillStyle;
    state->look.backColor = definition_.BackColor & 0xFFFFFFu;
    state->look.autoRedraw = definition_.AutoRedraw;
    if (definition_.Picture) {
        state->picture = Picture::FromResource(definition_.Picture);
        state->look.picture = state->picture.Image();
    }
    const platform::WindowPlace place{RoundToInt32(static_cast<double>(definition_.Left) / state->twipsX),
                            RoundToInt32(static_cast<double>(definition_.Top) / state->twipsY),
                            RoundToInt32(static_cast<double>(definition_.ClientWidth) / state->twipsX),
                            RoundToInt32(static_cast<double>(definition_.ClientHeight) / state->twipsY)};
    const platform::WindowKind kind{definition_.BorderStyle != BorderNone, definition_.MinButton, definition_.MaxButton,
                                    definition_.ShowInTaskbar, Floats(definition_),
                                    definition_.Caption ? definition_.Caption : L"", definition_.Icon};
    state->window = platform::MakeWindow(kind, place, state->look, *state);
    state_ = std::move(state);
    for (const Timer* timer : timers_)
        if (timer->Interval() > 0)  // an interval of 0 means the timer is off
            state_->window->StartTimer(timer->id_, timer->Interval());
    try {
        Form_Load();
    } catch (...) {
    }
    return *state_;
}

void Form::AddTimer(Timer& timer)
{
    timer.id_ = ++lastTimerId_;
    timers_.push_back(&timer);
    if (state_ && !state_->window->Closed() && timer.Interval() > 0) {
        try {
            state_->window->StartTimer(timer.id_, timer.Interval());
        } catch (...) {
            timers_.pop_back();
            throw;
        }
    }
}

void Form::RemoveTimer(const Timer& timer) noexcept
{
    timers_.erase(std::remove(timers_.begin(), timers_.end(), &timer), timers_.end());
    if (state_)
        state_->window->StopTimer(timer.id_);
}

HWND__* Form::hWnd()
{
    // Never looked into: the Windows functions find the window by it.
    return reinterpret_cast<HWND__*>(Loaded().window->Handle());
}

float Form::Left()
{
    State& state = Loaded();
    return static_cast<float>(state.window->Outer().left) * state.twipsX;
}

void Form::SetLeft(float twips)
{
    State& state = Loaded();
    const std::int32_t left = RoundToInt32(static_cast<double>(twips) / state.twipsX);
    state.window->Move(left, state.window->Outer().top);
}

float Form::Top()
{
    State& state = Loaded();
    return static_cast<float>(state.window->Outer().top) * state.twipsY;
}

void Form::SetTop(float twips)
{
    State& state = Loaded();
    const std::int32_t top = RoundToInt32(static_cast<double>(twips) / state.twipsY);
    state.window->Move(state.window->Outer().left, top);
}

float Form::Width()
{
    State& state = Loaded();
    return static_cast<float>(state.window->OuterSize().width) * state.twipsX;
}

float Form::Height()
{
    State& state = Loaded();
    return static_cast<float>(state.window->OuterSize().height) * state.twipsY;
}

void Form::Show()
{
    State& state = Loaded();
    state.SendHeld();
    const Rect rect = state.window->Outer();
    const std::vector<Rect>* shape = state.window->Shape();
    const Rect place = PlaceOnMonitors(rect, shape ? *shape : std::vector<Rect>(), platform::Monitors());
    if (place.left != rect.left || place.top != rect.top)
        state.window->Move(place.left, place.top);
    state.window->Show();
}

std::int16_t Form::ScaleMode()
{
    return Loaded().scaleMode;
}

void Form::SetScaleMode(std::int16_t mode)
{
    State& state = Loaded();
    if (!ValidScaleMode(mode))
        throw Error("invalid scale mode");
    state.scaleMode = mode;
}

float Form::ScaleWidth()
{
    State& state = Loaded();
    return state.UnitsX(state.window->ClientSize().width);
}

float Form::ScaleHeight()
{
    State& state = Loaded();
    return state.UnitsY(state.window->ClientSize().height);
}

bool Form::AutoRedraw()
{
    return Loaded().look.autoRedraw;
}

void Form::SetAutoRedraw(bool on)
{
    State& state = Loaded();
    if (on == state.look.autoRedraw)
        return;
    state.PixelsChanging();
    state.window->AutoRedrawChanging(on);
    state.look.autoRedraw = on;
}

const Picture& Form::Picture()
{
    return Loaded().picture;
}

void Form::SetPicture(forms::Picture picture)
{
    State& state = Loaded();
    state.PixelsChanging();
    state.picture = std::move(picture);
    state.look.picture = state.picture.Image();
    state.window->PictureChanged();
}

Color Form::Point(float x, float y)
{
    State& state = Loaded();
    const std::int32_t px = RoundToInt32(state.PixelsX(x));
    const std::int32_t py = RoundToInt32(state.PixelsY(y));
    state.SendHeld();
    // The persistent image has the client area's size, and is the cheaper to ask.
    const Extent area = state.look.autoRedraw ? state.window->DrawingSize() : state.window->ClientSize();
    if (px < 0 || py < 0 || px >= area.width || py >= area.height)
        return platform::NoColor;
    return state.window->Pixel(px, py);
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
    State& state = Loaded();
    const Extent area = state.window->DrawingSize();
    if (area.width <= 0 || area.height <= 0)
        return;
    const double cx = state.PixelsX(x), cy = state.PixelsY(y), r = state.PixelsX(radius);
    const bool solid = state.fillStyle == FillSolid;
    const double scale = state.window->ScreenScale();
    const std::int32_t screenWidth = ScreenEdge(area.width, scale), screenHeight = ScreenEdge(area.height, scale);
    // At most two outline spans and one inside span a row: room for the largest circle at the
    // first, so that later ones allocate nothing.
    state.circles.Reserve(2 * static_cast<std::size_t>(screenHeight), static_cast<std::size_t>(screenHeight));
    bool sent = false;
    const auto fill = [&](int target, Color c, std::span<const Span> spans) {
        if (!state.frames.Hold(target, c, spans, state.Sender())) {
            state.Sender()(target, c, spans);
            sent = true;
        }
    };
    const CircleMemory::Spans image = state.circles.Circle(cx, cy, r, solid, area.width, area.height);
    fill(State::ToImage, color & 0xFFFFFFu, image.outline);
    if (solid)
        fill(State::ToImage, state.fillColor, image.inside);
    if (scale != 1) {
        // The same circle about the centre of its pixel, at the screen's resolution.
        const CircleMemory::Spans screen =
            state.circles.Circle((cx + 0.5) * scale - 0.5, (cy + 0.5) * scale - 0.5, r * scale, solid, screenWidth,
                                 screenHeight);
        fill(State::ToScreen, color & 0xFFFFFFu, screen.outline);
        if (solid)
            fill(State::ToScreen, state.fillColor, screen.inside);
    }
    if (sent)
        state.window->EndDrawing();
}

} // namespace forms
