// An alert on Windows: a message box above every window, which the program waits on.
#include "forms/platform/report.h"

#include <windows.h>

#include <string>

namespace forms::platform {

void Alert(std::string_view text) noexcept
{
    static std::string last;
    try {
        if (text == last)
            return;
        last = text;
        MessageBoxA(nullptr, last.c_str(), AlertTitle, MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
    } catch (...) {
    }
}

} // namespace forms::platform
