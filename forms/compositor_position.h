#pragma once
// The pointer as a Wayland compositor tells it, in its own logical coordinates, as a point of
// XWayland's root. XWayland gives each output either its logical size or, where X programs
// scale themselves, its size in pixels, and places it accordingly: the monitor the pointer is on
// is found among the server's by the scale between the two, and the point falls in the same
// place of it. Pure arithmetic, tested by tables.
#include "forms/platform/geometry.h"

#include <optional>
#include <span>

namespace forms {

// What a compositor may send: beyond these, the value is no position at all.
inline constexpr std::int32_t CompositorReach = 1 << 15;

struct CompositorPosition {
    Point pointer;
    Rect monitor;  // the logical rectangle of the monitor it is on; empty when not told
};

// Whether the values can be a position and a monitor (an empty monitor is allowed).
bool Plausible(const CompositorPosition& position) noexcept;

// The position on the server whose monitors (in root coordinates) are given. Without a monitor
// that matches, the two coordinates are taken to be the same; nothing for implausible values.
std::optional<Point> ToServer(const CompositorPosition& position, std::span<const Rect> serverMonitors) noexcept;

} // namespace forms
