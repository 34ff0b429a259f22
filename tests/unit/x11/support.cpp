#include "support.h"

#include <cstdlib>
#include <new>

namespace formtest {

int allocations = 0;

using namespace x11test;

// Shows the form and waits until it is on the screen and painted.
void ShowAndPaint(forms::Form& form)
{
    form.Show();
    const auto end = Clock::now() + milliseconds(3000);
    while (!Viewable(IdOf(form)) && Clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
    Settle();
    forms::DoEvents();
    Settle();
}

// The window's pixels as the server shows them, in the run time's colours.
std::vector<forms::Color> OnScreen(forms::Form& form, int width, int height)
{
    Settle();
    XImage* image = XGetImage(Server(), IdOf(form), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    std::vector<forms::Color> colors;
    if (!image) {
        ADD_FAILURE() << "cannot read the window";
        return colors;
    }
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        const int shift = std::countr_zero(mask);
        return static_cast<forms::Color>((pixel & mask) >> shift) & 0xFFu;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            colors.push_back(channel(pixel, image->red_mask) | channel(pixel, image->green_mask) << 8 |
                             channel(pixel, image->blue_mask) << 16);
        }
    XDestroyImage(image);
    return colors;
}

} // namespace formtest

using formtest::allocations;
// Every form of new and delete that the library would pair, so that none meets another's; out of
// line, so that the compiler does not pair an inlined malloc or free with the other and complain.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return operator new(size);
}

[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

using namespace x11test;


[[maybe_unused]] const bool probing = [] {
    const char* report = std::getenv(ProbeVariable);
    if (!report)
        return false;
    std::string text;
    for (const auto& ask : std::vector<std::function<std::string()>>{
             [] { return forms::ToAnsi(forms::App.Path()); }, [] { return forms::ToAnsi(forms::App.EXEName()); },
             [] { return std::string(forms::App.PrevInstance() ? "1" : "0"); }}) {
        try {
            text += ask();
        } catch (const forms::Error&) {
            text += "error";
        }
        text += "\n";
    }
    WriteFileBytes(forms::FromAnsi(report), text);
    std::_Exit(0);
}();

} // namespace
