#pragma once
// What the X11 backend's tests share: the server, forms of a known look, and waiting for the loop.
#include "form_testing.h"
#include "forms/application.h"
#include "forms/errors.h"
#include "forms/form.h"
#include "forms/numbers.h"
#include "forms/platform/text.h"
#include "forms/platform/window.h"
#include "forms/timer.h"
#include "scoped_variable.h"
#include "temp_folder.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include "forms/x11/backend.h"
#include "forms/image_files.h"
#include "forms/winapi/region_handle.h"
#include "forms/posix/resources.h"
#include "test_connection.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace x11test {

using namespace formtest;

// A copy of this test program started with this variable set writes what it learns about
// itself to the file it names and ends, before any test runs.
constexpr char ProbeVariable[] = "FORMS_X11_PROBE_REPORT";
// With this set too, the probe stays running once it has reported, until it is killed.
constexpr char ProbeStaysVariable[] = "FORMS_X11_PROBE_STAYS";

inline Window IdOf(forms::Form& form)
{
    return x11test::XWindowOf(form.hWnd());
}

inline bool Viewable(Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(Server(), window, &attributes) && attributes.map_state == IsViewable;
}

inline std::vector<unsigned long> Property(Window window, const char* name, Atom type)
{
    Settle();  // what the program asked for is carried out
    return Property32(window, XInternAtom(Server(), name, False), type);
}

inline bool Has(const std::vector<unsigned long>& items, const char* atomName)
{
    const Atom atom = XInternAtom(Server(), atomName, False);
    return std::find(items.begin(), items.end(), atom) != items.end();
}

// The backend as on a server without the extensions that `allowed` leaves out, while this lives.
class FeaturesAllowed {
public:
    explicit FeaturesAllowed(forms::x11::Features allowed)
    {
        static_cast<void>(forms::x11::Connection());
        forms::x11::AllowFeatures(allowed);
    }
    ~FeaturesAllowed() { forms::x11::AllowFeatures({}); }
    FeaturesAllowed(const FeaturesAllowed&) = delete;
    FeaturesAllowed& operator=(const FeaturesAllowed&) = delete;
};

using ::ScopedVariable;

// An Xvfb of the test's own, with these arguments besides, for a case that runs in a process of
// its own: the display's name, empty when it does not start.
std::string StartOwnServer(pid_t& pid, const std::vector<std::string>& arguments);

// For a case run in a process of its own: failures counted and told on stderr, which the death
// test shows when the count it exits with is not 0.
inline int failures = 0;
[[gnu::format(printf, 2, 3)]] inline void Check(bool ok, const char* what, ...)
{
    if (ok)
        return;
    ++failures;
    std::va_list arguments;
    va_start(arguments, what);
    std::vfprintf(stderr, what, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
}

inline HRGN RegionOf(const std::vector<RECT>& rects)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& r : rects) {
        HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    return region;
}

inline int RegionKind(HWND window)
{
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(window, copy);
    DeleteObject(copy);
    return kind;
}

} // namespace x11test
