#include "span_fill.h"

#include <algorithm>

namespace forms::win32 {

void SpanFill::Begin(HDC dc, COLORREF color) noexcept
{
    dc_ = dc;
    color_ = color;
    data_.header.nCount = 0;
}

void SpanFill::Add(LONG row, LONG left, LONG right) noexcept
{
    RGNDATAHEADER& header = data_.header;
    if (header.nCount == Capacity)
        Send();
    RECT& bound = header.rcBound;
    if (header.nCount == 0)
        bound = RECT{left, row, right, row + 1};
    bound = RECT{std::min(bound.left, left), std::min(bound.top, row), std::max(bound.right, right),
                 std::max(bound.bottom, row + 1)};
    data_.rects[header.nCount++] = RECT{left, row, right, row + 1};
}

void SpanFill::Send() noexcept
{
    RGNDATAHEADER& header = data_.header;
    if (header.nCount == 0)
        return;
    header.dwSize = sizeof header;
    header.iType = RDH_RECTANGLES;
    header.nRgnSize = header.nCount * sizeof(RECT);
    const DWORD bytes = sizeof header + header.nRgnSize;
    if (HRGN region = ExtCreateRegion(nullptr, bytes, reinterpret_cast<const RGNDATA*>(&data_))) {
        SetDCBrushColor(dc_, color_);
        FillRgn(dc_, region, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
        DeleteObject(region);
    }
    header.nCount = 0;
}

} // namespace forms::win32
