// The Windows side of the shared tests' support: the allocation count and the window's pixels.
#include "form_testing.h"
#include "winapi.h"

#include <cstdlib>
#include <new>

namespace formtest {

int allocations = 0;

// Visible but not activated: without a window manager Wine takes seconds to take down a
// window that was activated, as Show does.
void ShowAndPaint(forms::Form& form)
{
    ShowWindow(form.hWnd(), SW_SHOWNOACTIVATE);
    UpdateWindow(form.hWnd());
}

std::vector<forms::Color> OnScreen(forms::Form& form, int width, int height)
{
    const HWND window = form.hWnd();
    const HDC dc = GetDC(window);
    std::vector<forms::Color> colors;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colors.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return colors;
}

} // namespace formtest

// Counts the program's allocations, so that a test can tell that drawing makes none.
void* operator new(std::size_t size)
{
    ++formtest::allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Out of line, so that the compiler does not pair malloc with inlined frees and complain.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
