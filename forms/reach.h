#pragma once
#include "forms/platform/desktop.h"
#include "forms/platform/geometry.h"

#include <vector>

namespace forms {

// Moves a window's rectangle into the area so that all of it shows; one larger than the area
// keeps its top-left corner in it.
Rect IntoArea(Rect window, Rect area) noexcept;

// The side of the square of the face that a pointer must find on screen to grab it; a face too
// small for one needs the largest square it holds.
constexpr std::int32_t GrabSide = 32;

// Whether a square of the face big enough to grab lies wholly in one of the work areas. The
// face is the window's region in window coordinates, disjoint rectangles; empty for a window
// without one, whose whole rectangle is then the face. A window without area counts as the one
// pixel at its corner.
bool FaceInReach(Rect window, const std::vector<Rect>& face, const std::vector<Rect>& workAreas);

// Where a window is shown: where it is while its face is in reach, else all of it in the work
// area nearest to it. Without work areas it stays.
Rect ReachablePlace(Rect window, const std::vector<Rect>& face, const std::vector<Rect>& workAreas);

// Where a window of the rectangle's size may show on a monitor: the part of its work area on it,
// or the whole monitor where that is too small to hold the window, as one published by mistake,
// by another client to hide it, or left from before the monitor shrank.
Rect WorkAreaFor(Rect window, const platform::Monitor& monitor);
// The same for each monitor.
std::vector<Rect> WorkAreasFor(Rect window, const std::vector<platform::Monitor>& monitors);

// ReachablePlace over the monitors' work areas as WorkAreasFor counts them: where a window goes
// when it is shown and when the monitors or their work areas change.
Rect PlaceOnMonitors(Rect window, const std::vector<Rect>& face, const std::vector<platform::Monitor>& monitors);

} // namespace forms
