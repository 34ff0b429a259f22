#pragma once
#include "forms/picture.h"
#include "forms/platform/input.h"

#include <cstdint>
#include <memory>
#include <vector>

// The system's window handle: HWND on Windows and in the Windows functions of other systems.
struct HWND__;

namespace forms {

class Timer;

enum ScaleModes : std::int16_t { ScaleTwips = 1, ScalePixels = 3 };
enum FillStyles : std::int16_t { FillSolid = 0, FillTransparent = 1 };
enum BorderStyles : std::int16_t { BorderNone = 0, BorderSizable = 2 };

// What a form is made from, fixed at design time. Sizes in twips.
struct FormDefinition {
    std::int16_t BorderStyle = BorderSizable;
    float ClientWidth = 4800;
    float ClientHeight = 3600;
    float Left = 0;
    float Top = 0;
    std::int16_t ScaleMode = ScaleTwips;
    std::int16_t FillStyle = FillTransparent;
    bool AutoRedraw = false;
    Color BackColor = 0xFFFFFF;
    const wchar_t* Picture = nullptr;  // bitmap resource, drawn unscaled at the top-left corner
    const wchar_t* Icon = nullptr;     // icon resource
    const wchar_t* Caption = L"";
    bool MinButton = true;
    bool MaxButton = true;
    bool ShowInTaskbar = true;
};

// A form without frame or taskbar button floats over the desktop: shown on every workspace,
// it takes no keyboard focus, neither when shown nor when clicked.
constexpr bool Floats(const FormDefinition& definition) noexcept
{
    return definition.BorderStyle == BorderNone && !definition.ShowInTaskbar;
}

// A top-level window of the forms run time. The first access to any of its members loads it:
// the window is created hidden, its timers start and its Load event runs. Failures raise
// forms::Error; an error that leaves an event handler is swallowed.
class Form {
public:
    explicit Form(const FormDefinition& definition);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    HWND__* hWnd();

    // Outer position and size, in twips.
    float Left();
    void SetLeft(float twips);
    float Top();
    void SetTop(float twips);
    float Width();
    float Height();

    // Makes the window visible, modeless; a window that no monitor shows is first brought
    // fully into the nearest monitor's work area.
    void Show();

    std::int16_t ScaleMode();
    void SetScaleMode(std::int16_t mode);
    float ScaleWidth();   // client area, in the scale mode's unit
    float ScaleHeight();

    // When on, the client area is kept in a persistent image that drawing goes to and pixel
    // reads come from, even while the window is hidden.
    bool AutoRedraw();
    void SetAutoRedraw(bool on);

    const forms::Picture& Picture();
    void SetPicture(forms::Picture picture);

    // Colour of the pixel at (x, y) in the scale mode's unit; -1 outside the client area.
    Color Point(float x, float y);

    Color FillColor();
    void SetFillColor(Color color);
    // A full circle at (x, y) in the scale mode's unit, its outline in `color`, its inside in
    // the fill colour unless the fill style is transparent.
    void Circle(float x, float y, float radius, Color color);

    struct State;

protected:
    virtual void Form_Load() {}
    virtual void Form_MouseDown(std::int16_t /*button*/, std::int16_t /*shift*/, float /*x*/, float /*y*/) {}
    virtual void Form_DblClick() {}

private:
    friend class Timer;
    friend struct State;
    State& Loaded();
    // A timer of the form's starts with its loading, or at once when it is loaded already.
    void AddTimer(Timer& timer);
    void RemoveTimer(const Timer& timer) noexcept;

    const FormDefinition& definition_;
    std::vector<Timer*> timers_;
    std::uintptr_t lastTimerId_ = 0;
    std::unique_ptr<State> state_;
};

} // namespace forms
