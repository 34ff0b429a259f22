#pragma once
// What the tests of the forms run time share on every system: forms of a known look, the colours
// they are drawn in, and waiting for the message loop. Each backend's test support supplies the
// probes that ask its window system directly, or act on the window as the system or the user
// would, so that a test of the form's behaviour is written once.
#include "forms/application.h"
#include "forms/errors.h"
#include "forms/form.h"
#include "tests/case_names.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace formtest {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testcases::NameFromWhat;

constexpr float Twips = 15;
constexpr forms::Color NoColor = 0xFFFFFFFF;  // what Point answers outside the client area
constexpr forms::Color Back = 0x336699;
constexpr forms::Color Outline = 0xFFF8F8;
constexpr forms::Color Fill = 0x010203;

// The program's allocations so far, counted by the test program's own operator new, and the
// largest of them in bytes (a test may set it back to 0).
extern int allocations;
extern std::size_t largestAllocation;

// Runs the call, closing as the user would each alert that it shows on screen; what each said.
// None where the screen cannot be read back here: natively the desktop's notification server
// shows them (the end-to-end tests play one).
std::optional<std::vector<std::string>> AlertsDuring(const std::function<void()>& call);

// The window system's clock: the machine's, or the scripted one of the in-memory backend.
milliseconds Now();
// Lets so much time pass on it: a sleep, or a step of the scripted clock.
void Pass(milliseconds time);

// Shows the form and waits until it is on the screen and painted.
void ShowAndPaint(forms::Form& form);
// The client area's pixels as the window system shows them, rows top to bottom, once what is due
// to be painted is painted.
std::vector<forms::Color> OnScreen(forms::Form& form, int width, int height);
// The whole client area painted afresh, as when the window is uncovered.
void Repaint(forms::Form& form);

// What the window system itself holds of a window, asked of it directly rather than through the
// run time. Exists may be asked of a window that has gone.
bool Exists(HWND window);
bool IsShown(HWND window);
RECT ScreenRect(forms::Form& form);  // the outer rectangle on the screen

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

inline void PrintTo(const Size& s, std::ostream* out)
{
    *out << s.width << " x " << s.height;
}
Size ClientSizeOnScreen(forms::Form& form);
// Where Show brings a window that no monitor shows, on a single-monitor screen.
RECT PrimaryWorkArea();

// Input as the window system delivers it, handled before the call returns.
enum class Button { Left, Right, Middle };
struct Keys {
    bool shift = false, control = false, alt = false;
};
// One press, long after any other, so never the second of a double-click.
void Press(forms::Form& form, Button button, Keys keys, int x, int y);
// Two presses of the button close in time and place, each followed by its release.
void DoubleClick(forms::Form& form, Button button, int x, int y);
// The user closes the window, as with the close button of its frame or the window manager.
void CloseAsTheUserDoes(forms::Form& form);

// A borderless form in pixels with a solid fill, on the background colour, its client corner at
// (left, top) pixels.
inline forms::FormDefinition Definition(int width, int height, float left = 0, float top = 0)
{
    forms::FormDefinition d;
    d.BorderStyle = forms::BorderNone;
    d.ClientWidth = static_cast<float>(width) * Twips;
    d.ClientHeight = static_cast<float>(height) * Twips;
    d.Left = left * Twips;
    d.Top = top * Twips;
    d.ScaleMode = forms::ScalePixels;
    d.FillStyle = forms::FillSolid;
    d.BackColor = Back;
    d.ShowInTaskbar = false;
    return d;
}

// 3 x 2 pixels, smaller than every client area here, so the background shows beside it.
inline const std::vector<forms::Color> PictureColors = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFF8F8, 0x000001};

inline forms::Picture TestPicture()
{
    return forms::Picture::FromPixels(3, 2, PictureColors);
}

// What the bare picture on the background shows at (x, y).
inline forms::Color Bare(int x, int y)
{
    return x < 3 && y < 2 ? PictureColors[static_cast<std::size_t>(y * 3 + x)] : Back;
}

inline std::vector<forms::Color> Points(forms::Form& form, int width, int height)
{
    std::vector<forms::Color> colors;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colors.push_back(form.Point(static_cast<float>(x), static_cast<float>(y)));
    return colors;
}

// A press as Form_MouseDown has it: the button and shift flags and the place, in the scale mode's unit.
struct Pressed {
    std::int16_t button, shift;
    float x, y;
    bool operator==(const Pressed&) const = default;
};

inline void PrintTo(const Pressed& p, std::ostream* out)
{
    *out << "button " << p.button << " shift " << p.shift << " at " << p.x << "," << p.y;
}

// Records its events, the loads and, in order, "down" and "double"; with `fail` set every handler
// throws once it has recorded.
class EventForm : public forms::Form {
public:
    explicit EventForm(const forms::FormDefinition& definition) : Form(definition) {}

    int loads = 0;
    HWND windowAtLoad = nullptr;
    std::vector<Pressed> presses;
    std::vector<std::string> events;
    bool fail = false;

protected:
    void Form_Load() override
    {
        ++loads;
        windowAtLoad = hWnd();
        Fail();
    }
    void Form_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) override
    {
        presses.push_back({button, shift, x, y});
        events.push_back("down");
        Fail();
    }
    void Form_DblClick() override
    {
        events.push_back("double");
        Fail();
    }

private:
    void Fail() const
    {
        if (fail)
            throw forms::Error("a failing handler");
    }
};

// Pumps the event loop until `done` holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, milliseconds time = milliseconds(1000))
{
    const milliseconds end = Now() + time;
    while (!done() && Now() < end) {
        forms::DoEvents();
        Pass(milliseconds(2));
    }
    return done();
}

} // namespace formtest
