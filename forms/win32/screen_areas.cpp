#include "native.h"

#include <vector>

namespace forms::win32 {

namespace {

BOOL CALLBACK AddWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM list)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<RECT>*>(list)->push_back(info.rcWork);
    return TRUE;
}

} // namespace

std::vector<RECT> WorkAreas()
{
    std::vector<RECT> areas;
    EnumDisplayMonitors(nullptr, nullptr, &AddWorkArea, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

std::vector<RECT> RegionRects(HWND window)
{
    std::vector<RECT> rects;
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
            rects.assign(first, first + data->rdh.nCount);
        }
    }
    DeleteObject(region);
    return rects;
}

} // namespace forms::win32
