#include "forms/main_loop.h"

#include "forms/platform/events.h"
#include "forms/platform/report.h"

namespace forms {

int RunProgram(void (*start)()) noexcept
{
    try {
        start();
    } catch (...) {
        // An error leaving Main ends it like any other procedure's; the windows it made live on.
    }
    try {
        while (platform::HasWindows()) {
            platform::DispatchPending();
            if (!platform::HasWindows())
                break;
            platform::WaitForWork();
        }
    } catch (...) {
    }
    return platform::ExitStatus();
}

} // namespace forms
