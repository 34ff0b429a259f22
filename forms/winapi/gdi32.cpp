// The region functions of Windows, over the forms run time's regions.
#include "forms/winapi/region_handle.h"
#include "winapi.h"

#include <new>
#include <utility>

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    HRGN region = new (std::nothrow) HRGN__;
    if (region == nullptr)
        return nullptr;
    if (left < right && top < bottom) {
        try {
            region->rects.push_back(forms::Rect{left, top, right, bottom});
        } catch (const std::bad_alloc&) {
            delete region;
            return nullptr;
        }
    }
    return region;
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode)
{
    if (destination == nullptr || source1 == nullptr || source2 == nullptr || mode != RGN_OR)
        return ERROR;
    // The union does not care which source comes first; the destination, when it is one of them,
    // goes first so that its rows above the other source stay where they are.
    if (destination == source2)
        std::swap(source1, source2);
    try {
        if (destination != source1) {
            forms::RegionRects out = source1->rects;
            if (!forms::Unite(out, source2->rects))
                return ERROR;
            destination->rects = std::move(out);
        } else if (source1 != source2 && !forms::Unite(destination->rects, source2->rects)) {
            return ERROR;
        }
    } catch (const std::bad_alloc&) {
        return ERROR;
    }
    return RegionKind(destination->rects);
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (object == nullptr)
        return FALSE;
    delete static_cast<HRGN>(object);  // regions are the only objects handed out here
    return TRUE;
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    return region != nullptr && forms::Contains(region->rects, x, y) ? TRUE : FALSE;
}
