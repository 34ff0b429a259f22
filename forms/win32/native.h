#pragma once
// What the Windows backend's parts share with each other, and nothing else sees.
#include "forms/platform/image.h"

#include <windows.h>

#include <cstdint>

namespace forms::win32 {

// A picture as a GDI bitmap.
class Bitmap final : public platform::Image {
public:
    Bitmap(HBITMAP handle, std::int32_t width, std::int32_t height) noexcept : Image(width, height), bitmap(handle) {}
    ~Bitmap() override { DeleteObject(bitmap); }

    std::uint32_t Handle() const noexcept override
    {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(bitmap));
    }

    const HBITMAP bitmap;
};

// Form windows that exist now; the message loop has nothing to wait for without one.
std::int32_t FormWindows() noexcept;

// The message that a later start posts to the running copy's form windows: they come to the
// front and into reach. Named for the program, as its copies are counted (program.cpp); 0 when
// it has none, and for a process that has not found itself the running copy.
UINT ShowMessage() noexcept;
// Posts it to the form windows of the other processes (form_window.cpp).
void ShowRunningCopy() noexcept;

// Screen pixels per program pixel: the program counts in pixels at 96 dots per inch (15 twips),
// the screen may have more. A window's own scale follows its monitor's DPI; what belongs to no
// window (the pointer, the monitors) goes by the scale of the window that last changed it, or
// the system's.
double SystemScale() noexcept;
double WindowScale(HWND window) noexcept;
double CurrentScale() noexcept;
void SetCurrentScale(double scale) noexcept;

// Pixel colours as a 32-bit DIB holds them (0x00RRGGBB) and as the run time speaks them.
constexpr std::uint32_t ToDibPixel(std::uint32_t color) noexcept
{
    return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}
constexpr std::uint32_t FromDibPixel(std::uint32_t pixel) noexcept
{
    return ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu);
}

} // namespace forms::win32
