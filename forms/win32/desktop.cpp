// The screen and the pointer as Windows tells them.
#include "forms/platform/desktop.h"

#include "forms/errors.h"
#include "native.h"

#include <vector>

namespace forms::platform {

namespace {

Rect ToRect(const RECT& r) noexcept
{
    return Rect{r.left, r.top, r.right, r.bottom};
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
            Monitor{ToRect(info.rcMonitor), ToRect(info.rcWork), (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    return TRUE;
}

float TwipsPerPixel(int axis)
{
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, axis) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return 1440.0f / static_cast<float>(dpi > 0 ? dpi : 96);
}

} // namespace

std::vector<Monitor> Monitors()
{
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    if (monitors.empty()) {
        const Rect screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        monitors.push_back(Monitor{screen, screen, true});
    }
    return monitors;
}

// The program is DPI-unaware, so the system's answer cannot change during a run.
float TwipsPerPixelX()
{
    static const float twips = TwipsPerPixel(LOGPIXELSX);
    return twips;
}

float TwipsPerPixelY()
{
    static const float twips = TwipsPerPixel(LOGPIXELSY);
    return twips;
}

Point PointerPosition()
{
    POINT point{};
    if (!GetCursorPos(&point))
        throw Error("cannot read the pointer's position");
    return Point{point.x, point.y};
}

void ReleasePointer() noexcept
{
    ReleaseCapture();
}

std::string SessionName()
{
    return {};  // a copy's mutex is of its logon session already
}

} // namespace forms::platform

namespace forms::win32 {

std::vector<Rect> RegionRects(HWND window)
{
    std::vector<Rect> rects;
    const HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (!region)
        return rects;
    if (GetWindowRgn(window, region) != ERROR) {
        const DWORD size = GetRegionData(region, 0, nullptr);
        std::vector<unsigned char> bytes(size);
        if (size >= sizeof(RGNDATAHEADER) &&
            GetRegionData(region, size, reinterpret_cast<RGNDATA*>(bytes.data())) == size) {
            const auto* data = reinterpret_cast<const RGNDATA*>(bytes.data());
            const auto* first = reinterpret_cast<const RECT*>(data->Buffer);
            for (DWORD i = 0; i < data->rdh.nCount; ++i)
                rects.push_back(platform::ToRect(first[i]));
        }
    }
    DeleteObject(region);
    return rects;
}

} // namespace forms::win32
