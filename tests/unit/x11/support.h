#pragma once
// What the X11 backend's tests share: the server, forms of a known look, and waiting for the loop.
#include "forms/application.h"
#include "forms/errors.h"
#include "forms/form.h"
#include "forms/numbers.h"
#include "forms/text.h"
#include "forms/timer.h"
#include "temp_folder.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include "forms/x11/display.h"
#include "forms/x11/image_files.h"
#include "forms/x11/native.h"
#include "forms/x11/properties.h"
#include "forms/winapi_x11/region.h"
#include "forms/x11/resources.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace x11test {

// The program's allocations so far, counted by the test program's own operator new.
extern int allocations;
// The largest of them, in bytes; a test may set it back to 0.
extern std::size_t largestAllocation;

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr float Twips = 15;
constexpr forms::Color NoColor = 0xFFFFFFFF;  // what Point answers outside the client area
constexpr forms::Color Back = 0x336699;
constexpr forms::Color Outline = 0xFFF8F8;
constexpr forms::Color Fill = 0x010203;

// A copy of this test program started with this variable set writes what it learns about
// itself to the file it names and ends, before any test runs.
constexpr char ProbeVariable[] = "FORMS_X11_PROBE_REPORT";

inline Display* Server()
{
    return forms::x11::Connection();
}

// Every request the backend has made is carried out, and every event it caused has arrived.
inline void Settle()
{
    XSync(Server(), False);
}

inline Window IdOf(forms::Form& form)
{
    return form.hWnd()->id;
}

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

inline forms::Color Bare(int x, int y)
{
    return x < 3 && y < 2 ? PictureColors[static_cast<std::size_t>(y * 3 + x)] : Back;
}

inline bool Viewable(Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(Server(), window, &attributes) && attributes.map_state == IsViewable;
}

// Shows the form and waits until it is on the screen and painted.
inline void ShowAndPaint(forms::Form& form)
{
    form.Show();
    const auto end = Clock::now() + milliseconds(3000);
    while (!Viewable(IdOf(form)) && Clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
    Settle();
    forms::DoEvents();
    Settle();
}

// The window's pixels as the server shows them, in the run time's colours.
inline std::vector<forms::Color> OnScreen(forms::Form& form, int width, int height)
{
    Settle();
    XImage* image = XGetImage(Server(), IdOf(form), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    std::vector<forms::Color> colors;
    if (!image) {
        ADD_FAILURE() << "cannot read the window";
        return colors;
    }
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        const int shift = std::countr_zero(mask);
        return static_cast<forms::Color>((pixel & mask) >> shift) & 0xFFu;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            colors.push_back(channel(pixel, image->red_mask) | channel(pixel, image->green_mask) << 8 |
                             channel(pixel, image->blue_mask) << 16);
        }
    XDestroyImage(image);
    return colors;
}

inline std::vector<forms::Color> Points(forms::Form& form, int width, int height)
{
    std::vector<forms::Color> colors;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colors.push_back(form.Point(static_cast<float>(x), static_cast<float>(y)));
    return colors;
}

inline std::vector<unsigned long> Property(Window window, const char* name, Atom type)
{
    return forms::x11::Property32(Server(), window, XInternAtom(Server(), name, False), type);
}

inline bool Has(const std::vector<unsigned long>& items, const char* atomName)
{
    const Atom atom = XInternAtom(Server(), atomName, False);
    return std::find(items.begin(), items.end(), atom) != items.end();
}

// Pumps the event loop until `done` holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, milliseconds time = milliseconds(1000))
{
    const auto end = Clock::now() + time;
    while (!done() && Clock::now() < end) {
        forms::DoEvents();
        std::this_thread::sleep_for(milliseconds(2));
    }
    return done();
}

class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        Set(value);
    }
    ~ScopedVariable() { Set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value) const
    {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};


inline HRGN RegionOf(const std::vector<RECT>& rects)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
        HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    return region;
}

inline int RegionKind(HWND window)
{
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(window, copy);
    DeleteObject(copy);
    return kind;
}

} // namespace x11test
