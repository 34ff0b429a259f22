// Figures rather than a test: what trimming the face costs and what a tick allocates.
#include "face/f_cursor_gaze.h"
#include "forms/application.h"
#include "forms/form.h"
#include "trimmer/c_trimmer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {
long allocations = 0;
}

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

double UserSeconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    return static_cast<double>((static_cast<unsigned long long>(user.dwHighDateTime) << 32) | user.dwLowDateTime) / 1e7;
}

template <class Work>
void Measure(const char* what, int repeats, Work work)
{
    const double userBefore = UserSeconds();
    const auto before = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        work();
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - before;
    std::printf("%-44s %8.3f ms wall, %8.3f ms user CPU, each of %d\n", what, wall.count() / repeats,
                (UserSeconds() - userBefore) * 1000 / repeats, repeats);
}

} // namespace

int main()
{
    forms::FormDefinition definition;
    definition.BorderStyle = forms::BorderNone;
    definition.ClientWidth = 2250;
    definition.ClientHeight = 3375;
    definition.ScaleMode = forms::ScalePixels;
    definition.Picture = L"FACE";
    forms::Form form(definition);
    cTrimmer trimmer;
    trimmer.TrimForm(form);

    HRGN region = CreateRectRgn(0, 0, 0, 0);
    GetWindowRgn(form.hWnd(), region);
    const DWORD bytes = GetRegionData(region, 0, nullptr);
    std::printf("face region: %lu bytes of region data\n", static_cast<unsigned long>(bytes));
    DeleteObject(region);

    Measure("TrimForm of the face (150 x 225)", 200, [&] { trimmer.TrimForm(form); });
    form.SetAutoRedraw(true);
    Measure("its 33,750 pixel reads alone", 200, [&] {
        for (int y = 0; y < 225; ++y)
            for (int x = 0; x < 150; ++x)
                form.Point(static_cast<float>(x), static_cast<float>(y));
    });
    form.SetAutoRedraw(false);

    fCursorGaze face;
    face.Show();
    forms::DoEvents();
    const HWND window = face.hWnd();
    SendMessageW(window, WM_TIMER, 1, 0);  // the first tick sets aside room for the circles' spans
    const long before = allocations;
    Measure("a tick of the face window", 1000, [&] { SendMessageW(window, WM_TIMER, 1, 0); });
    std::printf("allocations in 1000 ticks: %ld\n", allocations - before);
    return 0;
}
