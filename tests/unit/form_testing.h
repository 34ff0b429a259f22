#pragma once
// What the tests of the forms run time share on every system: forms of a known look, the colours
// they are drawn in, and waiting for the message loop. Each backend's test support supplies the
// few parts that ask its window system.
#include "forms/application.h"
#include "forms/form.h"
#include "tests/case_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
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

// The program's allocations so far, counted by the test program's own operator new.
extern int allocations;

// Shows the form and waits until it is on the screen and painted.
void ShowAndPaint(forms::Form& form);
// The client area's pixels as the window system shows them, rows top to bottom.
std::vector<forms::Color> OnScreen(forms::Form& form, int width, int height);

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

} // namespace formtest
