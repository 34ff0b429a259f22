#pragma once
// What the Windows backend's parts share with each other, and nothing else sees.
#include "forms/picture.h"
#include "winapi.h"

#include <cstdint>
#include <vector>

namespace forms {

struct Picture::Native {
    Native(HBITMAP handle, std::int32_t w, std::int32_t h) noexcept : bitmap(handle), width(w), height(h) {}
    ~Native() { DeleteObject(bitmap); }
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    HBITMAP bitmap;
    std::int32_t width;
    std::int32_t height;
};

namespace win32 {

// Form windows that exist now; the message loop has nothing to wait for without one.
std::int32_t FormWindows() noexcept;

// The work area of every monitor.
std::vector<RECT> WorkAreas();
// The window's region in window coordinates; empty for a window without one.
std::vector<RECT> RegionRects(HWND window);

// Pixel colours as a 32-bit DIB holds them (0x00RRGGBB) and as the run time speaks them.
constexpr std::uint32_t ToDibPixel(Color color) noexcept
{
    return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}
constexpr Color FromDibPixel(std::uint32_t pixel) noexcept
{
    return ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu);
}

} // namespace win32
} // namespace forms
