#pragma once
// What the Windows functions that the program calls answer for a window of the forms, written
// once for both systems: on Linux these are the functions themselves, on Windows those that
// count in the program's own pixels. Like Windows' own, they answer failure rather than raise.
// Each system's RECT and POINT are filled in where they are used, so that this sees neither
// system's declarations. Inline: each is a few instructions where it is called.
#include "forms/platform/desktop.h"
#include "forms/platform/geometry.h"
#include "forms/platform/window.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace forms::winapi {

// The form's window behind a window handle, which is the platform's number for it, never
// looked into; null for any other window.
inline platform::Window* FormWindow(const void* handle) noexcept
{
    return platform::WindowByHandle(reinterpret_cast<std::uintptr_t>(handle));
}

inline std::optional<Rect> OuterOf(const platform::Window& window) noexcept
{
    try {
        return window.Outer();
    } catch (...) {
        return std::nullopt;
    }
}

inline std::optional<Point> PointerAt() noexcept
{
    try {
        return platform::PointerPosition();
    } catch (...) {
        return std::nullopt;
    }
}

// The window takes the shape; no shape, the whole window.
inline bool Reshape(platform::Window& window, const std::vector<Rect>* shape) noexcept
{
    try {
        return window.SetShape(shape);
    } catch (...) {
        return false;
    }
}

template <class WindowsRect>
bool OuterRect(const platform::Window& window, WindowsRect* rect) noexcept
{
    const std::optional<Rect> outer = rect ? OuterOf(window) : std::nullopt;
    if (outer)
        *rect = WindowsRect{outer->left, outer->top, outer->right, outer->bottom};
    return outer.has_value();
}

template <class WindowsPoint>
bool CursorPosition(WindowsPoint* point) noexcept
{
    const std::optional<Point> at = point ? PointerAt() : std::nullopt;
    if (at)
        *point = WindowsPoint{at->x, at->y};
    return at.has_value();
}

} // namespace forms::winapi
