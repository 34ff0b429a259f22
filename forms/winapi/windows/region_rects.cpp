#include "region_rects.h"

namespace forms::winapi {

std::vector<Rect> RegionRects(HRGN region)
{
    std::vector<Rect> rects;
    const DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<unsigned char> bytes(size);
    if (size >= sizeof(RGNDATAHEADER) && GetRegionData(region, size, reinterpret_cast<RGNDATA*>(bytes.data())) == size) {
        const auto* data = reinterpret_cast<const RGNDATA*>(bytes.data());
        const auto* first = reinterpret_cast<const RECT*>(data->Buffer);
        for (DWORD i = 0; i < data->rdh.nCount; ++i)
            rects.push_back(Rect{first[i].left, first[i].top, first[i].right, first[i].bottom});
    }
    return rects;
}

} // namespace forms::winapi
