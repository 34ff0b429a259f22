#include "forms/winapi/form_windows.h"

#include "forms/platform/desktop.h"

#include <cstdint>

namespace forms::winapi {

// The handle is the platform's number for the window, never looked into.
platform::Window* FormWindow(const void* handle) noexcept
{
    return platform::WindowByHandle(reinterpret_cast<std::uintptr_t>(handle));
}

std::optional<Rect> OuterOf(const platform::Window& window) noexcept
{
    try {
        return window.Outer();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Point> PointerAt() noexcept
{
    try {
        return platform::PointerPosition();
    } catch (...) {
        return std::nullopt;
    }
}

bool Reshape(platform::Window& window, const std::vector<Rect>* shape) noexcept
{
    try {
        return window.SetShape(shape);
    } catch (...) {
        return false;
    }
}

} // namespace forms::winapi
