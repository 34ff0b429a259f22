#pragma once
// The desktop as Windows shows a program that knows nothing of DPI: the primary monitor's
// top-left corner is (0, 0), and each of the program's pixels is `scale` pixels of the screen
// each way. Pure arithmetic, so that the backend's one conversion is tested by tables.
#include "forms/platform/geometry.h"

#include <cstdint>
#include <string_view>

namespace forms {

// Screen pixels per program pixel, as the user's toolkits read it: GDK_SCALE when it is a
// whole number of at least 1, else QT_SCALE_FACTOR rounded (a half up), else Xft.dpi from the
// X resources over 96, rounded likewise; 1 when none says otherwise. Arguments may be null.
std::int32_t DesktopScale(const char* gdkScale, const char* qtScaleFactor, const char* resources) noexcept;

// Xft.dpi in the X resources (as the RESOURCE_MANAGER property holds them); 0 when absent.
double ResourceDpi(std::string_view resources) noexcept;

class VirtualScreen {
public:
    VirtualScreen() noexcept = default;
    // `primary` the primary monitor's corner in the server's coordinates; scale at least 1.
    VirtualScreen(Point primary, std::int32_t scale) noexcept;

    std::int32_t Scale() const noexcept { return scale_; }
    // A server's point to the program's: the program pixel that holds it.
    Point ToProgram(Point server) const noexcept;
    // Each edge as ToProgram moves it, so that side-by-side rectangles stay side by side.
    Rect ToProgram(Rect server) const noexcept;
    // The program's point to the server's: its pixel's top-left screen pixel.
    Point ToServer(Point program) const noexcept;
    // A length of the program's in screen pixels, and back (rounded down).
    std::int32_t ToServer(std::int32_t length) const noexcept;
    std::int32_t ToProgram(std::int32_t length) const noexcept;

private:
    Point primary_{0, 0};
    std::int32_t scale_ = 1;
};

} // namespace forms
