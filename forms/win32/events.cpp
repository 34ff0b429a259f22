// The message loop's parts on Windows.
#include "forms/platform/events.h"
#include "forms/platform/report.h"

#include "native.h"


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

void EndTimerRests() noexcept {}  // Windows' timers never rest

bool HasWindows() noexcept
{
    MSG message;
    return win32::FormWindows() > 0 && !PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
}

void Exit() noexcept
{
    ExitProcess(0);
}

// A GUI program has nowhere to say anything: it never complains, so it ends with 0.
int ExitStatus() noexcept
{
    return 0;
}

} // namespace forms::platform
