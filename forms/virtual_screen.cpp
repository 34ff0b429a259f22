#include "forms/virtual_screen.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace forms {

namespace {

// Beyond this a scale is a mistake rather than a desktop.
constexpr std::int32_t LargestScale = 8;

std::int32_t Saturated(std::int64_t value) noexcept
{
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value < lowest ? lowest : value > highest ? highest : value);
}

// Rounded toward minus infinity, so that the pixels left of the primary count as negative.
std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) noexcept
{
    const std::int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

// A whole, positive scale from a real one; 0 when there is none.
std::int32_t Rounded(double factor) noexcept
{
    if (!(factor > 0) || !std::isfinite(factor))
        return 0;
    const double rounded = std::floor(factor + 0.5);
    return static_cast<std::int32_t>(std::min<double>(std::max(rounded, 1.0), LargestScale));
}

// The whole text as a number; NaN when it is not one.
double Number(std::string_view text) noexcept
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 32)
        return std::nan("");
    char buffer[33] = {};
    text.copy(buffer, text.size());
    char* end = nullptr;
    const double value = std::strtod(buffer, &end);
    return end == buffer + text.size() ? value : std::nan("");
}

} // namespace

double ResourceDpi(std::string_view resources) noexcept
{
    constexpr std::string_view name = "Xft.dpi";
    while (!resources.empty()) {
        const std::size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.substr(0, name.size()) != name)
            continue;
        line.remove_prefix(name.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() != ':')
            continue;
        const double dpi = Number(line.substr(1));
        return dpi > 0 ? dpi : 0;
    }
    return 0;
}

std::int32_t DesktopScale(const char* gdkScale, const char* qtScaleFactor, const char* resources) noexcept
{
    if (gdkScale) {
        const double value = Number(gdkScale);
        if (value >= 1 && value == std::floor(value))
            return static_cast<std::int32_t>(std::min<double>(value, LargestScale));
    }
    if (qtScaleFactor)
        if (const std::int32_t scale = Rounded(Number(qtScaleFactor)))
            return scale;
    if (resources)
        if (const std::int32_t scale = Rounded(ResourceDpi(resources) / 96))
            return scale;
    return 1;
}

VirtualScreen::VirtualScreen(Point primary, std::int32_t scale) noexcept
    : primary_(primary), scale_(std::min(std::max(scale, 1), LargestScale))
{
}

Point VirtualScreen::ToProgram(Point server) const noexcept
{
    return Point{Saturated(FloorDivide(std::int64_t{server.x} - primary_.x, scale_)),
                 Saturated(FloorDivide(std::int64_t{server.y} - primary_.y, scale_))};
}

Rect VirtualScreen::ToProgram(Rect server) const noexcept
{
    const Point topLeft = ToProgram(Point{server.left, server.top});
    const Point bottomRight = ToProgram(Point{server.right, server.bottom});
    return Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

Point VirtualScreen::ToServer(Point program) const noexcept
{
    return Point{Saturated(std::int64_t{program.x} * scale_ + primary_.x),
                 Saturated(std::int64_t{program.y} * scale_ + primary_.y)};
}

std::int32_t VirtualScreen::ToServer(std::int32_t length) const noexcept
{
    return Saturated(std::int64_t{length} * scale_);
}

std::int32_t VirtualScreen::ToProgram(std::int32_t length) const noexcept
{
    return Saturated(FloorDivide(length, scale_));
}

} // namespace forms
