// The screen and the pointer as Windows tells them.
#include "forms/platform/desktop.h"

#include "forms/errors.h"
#include "forms/screen_scale.h"
#include "native.h"

#include <vector>

namespace forms::platform {

namespace {

// In the program's pixels.
Rect Logical(const RECT& r) noexcept
{
    const double s = win32::CurrentScale();
    return Rect{ProgramPosition(r.left, s), ProgramPosition(r.top, s), ProgramPosition(r.right, s),
                ProgramPosition(r.bottom, s)};
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
            Monitor{Logical(info.rcMonitor), Logical(info.rcWork), (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    return TRUE;
}

} // namespace

std::vector<Monitor> Monitors()
{
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    if (monitors.empty()) {
        const Rect screen = Logical(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
        monitors.push_back(Monitor{screen, screen, true});
    }
    return monitors;
}

// The program's pixels are those of 96 dots per inch, whatever the screen's (SystemScale).
float TwipsPerPixelX()
{
    return 15;
}

float TwipsPerPixelY()
{
    return 15;
}

Point PointerPosition()
{
    POINT point{};
    if (!GetCursorPos(&point))
        throw Error("cannot read the pointer's position");
    const double s = win32::CurrentScale();
    return Point{ProgramPosition(point.x, s), ProgramPosition(point.y, s)};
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

namespace {

double current = 0;  // 0 until a window or the system has told

// Windows 10's per-window and per-system DPI, where the system has them.
template <class Function>
Function* User32Function(const char* name) noexcept
{
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

double FromDpi(UINT dpi) noexcept
{
    return dpi >= 96 ? dpi / 96.0 : 1.0;  // the program's pixels are never finer than the screen's
}

} // namespace

double SystemScale() noexcept
{
    static const auto forSystem = User32Function<UINT WINAPI()>("GetDpiForSystem");
    if (forSystem)
        return FromDpi(forSystem());
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return FromDpi(dpi > 0 ? static_cast<UINT>(dpi) : 96u);
}

double WindowScale(HWND window) noexcept
{
    static const auto forWindow = User32Function<UINT WINAPI(HWND)>("GetDpiForWindow");
    const UINT dpi = forWindow && window ? forWindow(window) : 0;
    return dpi > 0 ? FromDpi(dpi) : SystemScale();
}

double CurrentScale() noexcept
{
    if (current == 0)
        current = SystemScale();
    return current;
}

void SetCurrentScale(double scale) noexcept
{
    current = scale;
}

} // namespace forms::win32
