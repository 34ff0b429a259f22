#include "forms/reach.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace forms {

namespace {

// The new start of the span [start, end) within [low, high): first off the far side, then onto
// the near one, so that a span larger than the area keeps its start in it. In 64 bits, as the
// difference of two screen coordinates need not fit in 32.
std::int64_t FittedStart(std::int64_t start, std::int64_t end, std::int64_t low, std::int64_t high) noexcept
{
    if (end > high)
        start -= end - high;
    if (start < low)
        start = low;
    return start;
}

std::int32_t Saturated(std::int64_t value) noexcept
{
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value < lowest ? lowest : value > highest ? highest : value);
}

} // namespace

Rect IntoArea(Rect window, Rect area) noexcept
{
    const std::int64_t width = std::int64_t{window.right} - window.left;
    const std::int64_t height = std::int64_t{window.bottom} - window.top;
    const std::int64_t left = FittedStart(window.left, window.right, area.left, area.right);
    const std::int64_t top = FittedStart(window.top, window.bottom, area.top, area.bottom);
    Rect moved = window;
    moved.left = Saturated(left);
    moved.top = Saturated(top);
    moved.right = Saturated(left + width);
    moved.bottom = Saturated(top + height);
    return moved;
}

namespace {

struct Box {
    std::int64_t left, top, right, bottom;
};

Box Shared(const Box& a, const Box& b) noexcept
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

bool Empty(const Box& b) noexcept
{
    return b.left >= b.right || b.top >= b.bottom;
}

std::int64_t Area(const Box& b) noexcept
{
    return Empty(b) ? 0 : (b.right - b.left) * (b.bottom - b.top);
}

// Whether a square of the side lies in the union of the disjoint boxes. A square that does can
// slide left and then up until its edges meet a box's left and top edges, so only those corners
// need trying; disjoint boxes cover the square when their shares of it add up to all of it.
bool HoldsSquare(const std::vector<Box>& boxes, std::int64_t side)
{
    for (const Box& column : boxes)
        for (const Box& row : boxes) {
            const Box square{column.left, row.top, column.left + side, row.top + side};
            std::int64_t covered = 0;
            for (const Box& b : boxes)
                covered += Area(Shared(b, square));
            if (covered == side * side)
                return true;
        }
    return false;
}

// How far apart two boxes lie, squared; 0 when they touch or overlap.
std::int64_t Gap(const Box& a, const Box& b) noexcept
{
    const std::int64_t dx = std::max<std::int64_t>({0, a.left - b.right, b.left - a.right});
    const std::int64_t dy = std::max<std::int64_t>({0, a.top - b.bottom, b.top - a.bottom});
    return dx * dx + dy * dy;
}

Box BoxOf(const Rect& r) noexcept
{
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace

bool FaceInReach(Rect window, const std::vector<Rect>& face, const std::vector<Rect>& workAreas)
{
    const Box frame = BoxOf(window);
    std::vector<Box> pieces;
    if (face.empty())
        pieces.push_back(frame);
    for (const Rect& r : face) {
        const Box piece = Shared({frame.left + r.left, frame.top + r.top, frame.left + r.right, frame.top + r.bottom}, frame);
        if (!Empty(piece))
            pieces.push_back(piece);
    }
    if (pieces.empty() || Empty(pieces.front()))
        pieces.assign(1, {frame.left, frame.top, frame.left + 1, frame.top + 1});
    // A face too small for the whole square needs the largest one it holds.
    std::int64_t side = GrabSide;
    if (!HoldsSquare(pieces, side)) {
        std::int64_t low = 1, high = side - 1;
        while (low < high) {
            const std::int64_t middle = (low + high + 1) / 2;
            if (HoldsSquare(pieces, middle))
                low = middle;
            else
                high = middle - 1;
        }
        side = low;
    }
    for (const Rect& area : workAreas) {
        std::vector<Box> shown;
        for (const Box& piece : pieces) {
            const Box part = Shared(piece, BoxOf(area));
            if (!Empty(part))
                shown.push_back(part);
        }
        if (!shown.empty() && HoldsSquare(shown, side))
            return true;
    }
    return false;
}

Rect ReachablePlace(Rect window, const std::vector<Rect>& face, const std::vector<Rect>& workAreas)
{
    if (workAreas.empty() || FaceInReach(window, face, workAreas))
        return window;
    const Box frame = BoxOf(window);
    const Rect* nearest = &workAreas.front();
    for (const Rect& area : workAreas)
        if (Gap(BoxOf(area), frame) < Gap(BoxOf(*nearest), frame))
            nearest = &area;
    return IntoArea(window, *nearest);
}

Rect WorkAreaFor(Rect window, const platform::Monitor& monitor)
{
    const Box shared = Shared(BoxOf(monitor.work), BoxOf(monitor.area));
    const Box size = BoxOf(window);
    const bool holds = !Empty(shared) && shared.right - shared.left >= size.right - size.left &&
                       shared.bottom - shared.top >= size.bottom - size.top;
    // Inside the monitor, the shared box's edges are the monitor's or the work area's.
    return holds ? Rect{static_cast<std::int32_t>(shared.left), static_cast<std::int32_t>(shared.top),
                        static_cast<std::int32_t>(shared.right), static_cast<std::int32_t>(shared.bottom)}
                 : monitor.area;
}

std::vector<Rect> WorkAreasFor(Rect window, const std::vector<platform::Monitor>& monitors)
{
    std::vector<Rect> areas;
    areas.reserve(monitors.size());
    for (const platform::Monitor& monitor : monitors)
        areas.push_back(WorkAreaFor(window, monitor));
    return areas;
}

Rect PlaceOnMonitors(Rect window, const std::vector<Rect>& face, const std::vector<platform::Monitor>& monitors)
{
    return ReachablePlace(window, face, WorkAreasFor(window, monitors));
}

} // namespace forms
