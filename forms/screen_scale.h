#pragma once
// The program's pixels on a screen whose pixels are finer: each program pixel is `scale` screen
// pixels each way, scale at least 1 and perhaps fractional (1.25 at 120 dots per inch). A screen
// pixel belongs to the program pixel that holds its centre, so program edge e falls at the
// first screen pixel whose centre lies past it; a shape and a picture scaled by these rules
// cover exactly the same screen pixels. Pure arithmetic, tested by tables.
#include <cstdint>
#include <initializer_list>

namespace forms {

using ScaledColor = std::uint32_t;  // &H00BBGGRR

// The screen edge of program edge `edge`: ceil(edge * scale - 1/2).
std::int32_t ScreenEdge(std::int32_t edge, double scale) noexcept;
// The program pixel that holds screen pixel `screen`'s centre: floor((screen + 1/2) / scale).
std::int32_t ProgramPixel(std::int32_t screen, double scale) noexcept;
// A position on the screen (a corner, the pointer) in the program's pixels: the nearest, so that
// ProgramPosition(ScreenEdge(p)) is p again.
std::int32_t ProgramPosition(std::int32_t screen, double scale) noexcept;

// Screen pixel (x, y) of a width x height picture enlarged, read through at(x, y) (inside the
// picture). The picture's backdrop, the colour of its top-left pixel, stays exactly that colour
// wherever the program pixel beneath is backdrop; elsewhere each channel is weighed between the
// four nearest program pixels from their centres, backdrop ones counting as the pixel beneath,
// so that no edge of the face is darkened or lightened by the backdrop beside it.
template <class At>
ScaledColor EnlargedPixel(const At& at, std::int32_t width, std::int32_t height, double scale, std::int32_t x,
                          std::int32_t y) noexcept
{
    const auto clamp = [](std::int32_t v, std::int32_t high) { return v < 0 ? 0 : v > high ? high : v; };
    const ScaledColor backdrop = at(0, 0);
    const ScaledColor beneath = at(clamp(ProgramPixel(x, scale), width - 1), clamp(ProgramPixel(y, scale), height - 1));
    if (beneath == backdrop || scale == 1)
        return beneath;
    double fx = (x + 0.5) / scale - 0.5, fy = (y + 0.5) / scale - 0.5;
    fx = fx < 0 ? 0 : fx;
    fy = fy < 0 ? 0 : fy;
    const auto x0 = clamp(static_cast<std::int32_t>(fx), width - 1), y0 = clamp(static_cast<std::int32_t>(fy), height - 1);
    const std::int32_t x1 = clamp(x0 + 1, width - 1), y1 = clamp(y0 + 1, height - 1);
    const double ax = fx - x0 > 1 ? 1 : fx - x0, ay = fy - y0 > 1 ? 1 : fy - y0;
    const ScaledColor corners[4] = {at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1)};
    const double weights[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
    ScaledColor mixed = 0;
    for (const unsigned shift : {0u, 8u, 16u}) {
        double channel = 0;
        for (int i = 0; i < 4; ++i) {
            const ScaledColor c = corners[i] == backdrop ? beneath : corners[i];
            channel += weights[i] * static_cast<double>((c >> shift) & 0xFFu);
        }
        mixed |= static_cast<ScaledColor>(channel + 0.5 > 255 ? 255 : channel + 0.5) << shift;
    }
    return mixed;
}

} // namespace forms
