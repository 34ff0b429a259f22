#include "compositor_position.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace forms {

namespace {

std::int64_t Width(const Rect& r) noexcept
{
    return std::int64_t{r.right} - r.left;
}

std::int64_t Height(const Rect& r) noexcept
{
    return std::int64_t{r.bottom} - r.top;
}

bool Within(std::int32_t value) noexcept
{
    return value > -CompositorReach && value < CompositorReach;
}

// Whether `server` is `logical` at the one scale its width gives, each edge to within a pixel.
bool Matches(const Rect& logical, const Rect& server) noexcept
{
    const std::int64_t lw = Width(logical), lh = Height(logical), sw = Width(server), sh = Height(server);
    if (sw <= 0 || sh <= 0)
        return false;
    // The scale is sw / lw; every other edge is checked against it, cross-multiplied.
    const auto near = [lw](std::int64_t scaled, std::int64_t serverValue) {
        return std::llabs(scaled - serverValue * lw) <= lw;
    };
    return near(lh * sw, sh) && near(std::int64_t{logical.left} * sw, server.left) &&
           near(std::int64_t{logical.top} * sw, server.top);
}

std::int32_t Scaled(std::int32_t offset, std::int64_t serverLength, std::int64_t logicalLength) noexcept
{
    // Rounded down, as the pixel that holds the point.
    const std::int64_t product = std::int64_t{offset} * serverLength;
    const std::int64_t q = product / logicalLength;
    return static_cast<std::int32_t>(product % logicalLength < 0 ? q - 1 : q);
}

} // namespace

bool Plausible(const CompositorPosition& p) noexcept
{
    const Rect& m = p.monitor;
    if (!Within(p.pointer.x) || !Within(p.pointer.y) || !Within(m.left) || !Within(m.top) || !Within(m.right) ||
        !Within(m.bottom))
        return false;
    if (m == Rect{})
        return true;
    return Width(m) > 0 && Height(m) > 0;
}

std::optional<Point> ToServer(const CompositorPosition& p, std::span<const Rect> serverMonitors) noexcept
{
    if (!Plausible(p))
        return std::nullopt;
    const Rect& logical = p.monitor;
    if (logical == Rect{})
        return p.pointer;
    // The same rectangle first: where the scales are one, two monitors could match otherwise.
    const auto same = std::find(serverMonitors.begin(), serverMonitors.end(), logical);
    const auto match = same != serverMonitors.end()
                           ? same
                           : std::find_if(serverMonitors.begin(), serverMonitors.end(),
                                          [&logical](const Rect& s) { return Matches(logical, s); });
    if (match == serverMonitors.end())
        return p.pointer;
    const Rect& s = *match;
    const std::int64_t lw = Width(logical), lh = Height(logical);
    const std::int32_t x = s.left + Scaled(p.pointer.x - logical.left, Width(s), lw);
    const std::int32_t y = s.top + Scaled(p.pointer.y - logical.top, Height(s), lh);
    // A pointer at the monitor's edge as the compositor rounds it stays on that monitor.
    return Point{std::clamp(x, s.left, s.right - 1), std::clamp(y, s.top, s.bottom - 1)};
}

} // namespace forms
