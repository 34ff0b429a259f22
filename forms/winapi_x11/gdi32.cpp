// Regions, kept the way Windows keeps them: rectangles in bands that share top and bottom, bands
// sorted by top, each band's rectangles sorted by left with gaps between them, and a band merged
// into the one above it when it touches it and has the same spans. So one area always has one
// list of rectangles, and the region kind (one rectangle or more) is the one Windows answers.
#include "forms/winapi_x11/region.h"
#include "winapi.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace {

using Rects = std::vector<RECT>;

int KindOf(const Rects& rects)
{
    return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// One past the last rectangle of the band that starts at first.
std::size_t BandEnd(const Rects& rects, std::size_t first)
{
    std::size_t i = first;
    while (i < rects.size() && rects[i].top == rects[first].top)
        ++i;
    return i;
}

struct Spans {
    const RECT* first = nullptr;
    const RECT* last = nullptr;
};

// Appends the rows [top, bottom) covered by either band's spans, then merges them into the band
// above when that one touches them and covers the same columns.
void AppendBand(Rects& out, LONG top, LONG bottom, Spans a, Spans b)
{
    const std::size_t start = out.size();
    while (a.first != a.last || b.first != b.last) {
        const bool fromA = b.first == b.last || (a.first != a.last && a.first->left <= b.first->left);
        const RECT& next = fromA ? *a.first++ : *b.first++;
        if (out.size() > start && next.left <= out.back().right)
            out.back().right = std::max(out.back().right, next.right);
        else
            out.push_back(RECT{next.left, top, next.right, bottom});
    }
    if (start == 0 || out[start - 1].bottom != top)
        return;
    std::size_t above = start - 1;
    while (above > 0 && out[above - 1].top == out[start - 1].top)
        --above;
    if (start - above != out.size() - start)
        return;
    for (std::size_t i = 0; i < start - above; ++i)
        if (out[above + i].left != out[start + i].left || out[above + i].right != out[start + i].right)
            return;
    for (std::size_t i = above; i < start; ++i)
        out[i].bottom = bottom;
    out.resize(start);
}

// Appends the union of a and b to out. Walks both band lists once, cutting each band where a band
// of the other begins or ends.
void AppendUnion(Rects& out, const Rects& a, const Rects& b)
{
    std::size_t ia = 0;
    std::size_t ib = 0;
    LONG y = std::numeric_limits<LONG>::min();  // rows above y are done
    while (ia < a.size() || ib < b.size()) {
        const bool haveA = ia < a.size();
        const bool haveB = ib < b.size();
        const std::size_t endA = haveA ? BandEnd(a, ia) : ia;
        const std::size_t endB = haveB ? BandEnd(b, ib) : ib;
        const LONG topA = haveA ? std::max(a[ia].top, y) : 0;
        const LONG topB = haveB ? std::max(b[ib].top, y) : 0;
        const bool useA = haveA && (!haveB || topA <= topB);
        const bool useB = haveB && (!haveA || topB <= topA);
        const LONG top = useA ? topA : topB;
        LONG bottom = useA ? a[ia].bottom : b[ib].bottom;
        if (useB)
            bottom = std::min(bottom, b[ib].bottom);
        if (!useA && haveA)
            bottom = std::min(bottom, topA);
        if (!useB && haveB)
            bottom = std::min(bottom, topB);
        AppendBand(out, top, bottom, useA ? Spans{&a[ia], a.data() + endA} : Spans{},
                   useB ? Spans{&b[ib], b.data() + endB} : Spans{});
        y = bottom;
        if (haveA && a[ia].bottom <= y)
            ia = endA;
        if (haveB && b[ib].bottom <= y)
            ib = endB;
    }
}

// The first rectangle whose band ends below row y: bands lie one under another, so their bottoms
// only grow.
std::size_t FirstEndingBelow(const Rects& rects, LONG y)
{
    return static_cast<std::size_t>(
        std::partition_point(rects.begin(), rects.end(), [y](const RECT& r) { return r.bottom <= y; }) -
        rects.begin());
}

} // namespace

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
            region->rects.push_back(RECT{left, top, right, bottom});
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
    if (source1 == source2) {
        if (destination != source1) {
            try {
                destination->rects = source1->rects;
            } catch (const std::bad_alloc&) {
                return ERROR;
            }
        }
        return KindOf(destination->rects);
    }
    // The union does not care which source comes first; the destination, when it is one of them,
    // goes first so that its rows above the other source stay where they are.
    if (destination == source2)
        std::swap(source1, source2);
    const Rects& a = source1->rects;
    const Rects& b = source2->rects;

    // Bands of a that end above b's first row come out unchanged: the trimmer adds runs row by row,
    // so each run touches only the last band or two, not the whole region.
    const std::size_t kept = b.empty() ? a.size() : FirstEndingBelow(a, b.front().top);
    try {
        const Rects rest(a.begin() + static_cast<std::ptrdiff_t>(kept), a.end());
        if (destination == source1) {
            Rects& out = destination->rects;
            out.resize(kept);
            try {
                AppendUnion(out, rest, b);
            } catch (const std::bad_alloc&) {
                // Puts the destination back as it was; a smaller size never allocates.
                out.resize(kept);
                out.insert(out.end(), rest.begin(), rest.end());
                return ERROR;
            }
        } else {
            Rects out(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(kept));
            AppendUnion(out, rest, b);
            destination->rects = std::move(out);
        }
    } catch (const std::bad_alloc&) {
        return ERROR;
    }
    return KindOf(destination->rects);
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
    if (region == nullptr)
        return FALSE;
    const Rects& rects = region->rects;
    for (std::size_t i = FirstEndingBelow(rects, y); i < rects.size() && rects[i].top <= y; ++i)
        if (rects[i].left <= x && x < rects[i].right)
            return TRUE;
    return FALSE;
}
