#include "forms/region_bands.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

namespace forms {

namespace {

using Rects = RegionRects;

// One past the last rectangle of the band that starts at first.
std::size_t BandEnd(const Rects& rects, std::size_t first)
{
    std::size_t i = first;
    while (i < rects.size() && rects[i].top == rects[first].top)
        ++i;
    return i;
}

struct Spans {
    const Rect* first = nullptr;
    const Rect* last = nullptr;
};

// Appends the rows [top, bottom) covered by either band's spans, then merges them into the band
// above when that one touches them and covers the same columns.
void AppendBand(Rects& out, std::int32_t top, std::int32_t bottom, Spans a, Spans b)
{
    const std::size_t start = out.size();
    while (a.first != a.last || b.first != b.last) {
        const bool fromA = b.first == b.last || (a.first != a.last && a.first->left <= b.first->left);
        const Rect& next = fromA ? *a.first++ : *b.first++;
        if (out.size() > start && next.left <= out.back().right)
            out.back().right = std::max(out.back().right, next.right);
        else
            out.push_back(Rect{next.left, top, next.right, bottom});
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
    std::int32_t y = std::numeric_limits<std::int32_t>::min();  // rows above y are done
    while (ia < a.size() || ib < b.size()) {
        const bool haveA = ia < a.size();
        const bool haveB = ib < b.size();
        const std::size_t endA = haveA ? BandEnd(a, ia) : ia;
        const std::size_t endB = haveB ? BandEnd(b, ib) : ib;
        const std::int32_t topA = haveA ? std::max(a[ia].top, y) : 0;
        const std::int32_t topB = haveB ? std::max(b[ib].top, y) : 0;
        const bool useA = haveA && (!haveB || topA <= topB);
        const bool useB = haveB && (!haveA || topB <= topA);
        const std::int32_t top = useA ? topA : topB;
        std::int32_t bottom = useA ? a[ia].bottom : b[ib].bottom;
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
std::size_t FirstEndingBelow(const Rects& rects, std::int32_t y)
{
    return static_cast<std::size_t>(
        std::partition_point(rects.begin(), rects.end(), [y](const Rect& r) { return r.bottom <= y; }) -
        rects.begin());
}

} // namespace

bool Unite(RegionRects& region, const RegionRects& other) noexcept
{
    // Bands that end above the other's first row come out unchanged: the trimmer adds runs row by
    // row, so each run touches only the last band or two, not the whole region.
    const std::size_t kept = other.empty() ? region.size() : FirstEndingBelow(region, other.front().top);
    try {
        const Rects rest(region.begin() + static_cast<std::ptrdiff_t>(kept), region.end());
        region.resize(kept);
        try {
            AppendUnion(region, rest, other);
        } catch (const std::bad_alloc&) {
            // Puts the region back as it was; a smaller size never allocates.
            region.resize(kept);
            region.insert(region.end(), rest.begin(), rest.end());
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool Contains(const RegionRects& region, std::int32_t x, std::int32_t y) noexcept
{
    for (std::size_t i = FirstEndingBelow(region, y); i < region.size() && region[i].top <= y; ++i)
        if (region[i].left <= x && x < region[i].right)
            return true;
    return false;
}

} // namespace forms
