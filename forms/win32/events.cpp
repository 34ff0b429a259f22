// The message loop's parts on Windows, and what the program says: nothing, as a GUI program.
#include "forms/platform/events.h"
#include "forms/platform/report.h"

#include "native.h"

#include <cstring>

namespace forms::platform {

void DispatchPending()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The quit request belongs to the main loop: left for it, it ends the loop there.
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void WaitForWork()
{
    WaitMessage();
}

void Flush() noexcept {}

bool HasWindows() noexcept
{
    MSG message;
    return win32::FormWindows() > 0 && !PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
}

void Exit() noexcept
{
    ExitProcess(0);
}

void Say(std::string_view) noexcept {}
void Complain(std::string_view) noexcept {}
int ExitStatus() noexcept
{
    return 0;
}
std::string Failure(std::string_view path, int error)
{
    return std::string(path) + ": " + std::strerror(error);
}

} // namespace forms::platform
