#include "forms/application.h"
#include "forms/wayland_session.h"
#include "command_line.h"
#include "event_loop.h"
#include "report.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    if (const auto status = forms::x11::AnswerCommandLine(argc, argv))
        return *status;
    if (const auto notice = forms::WaylandNotice(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE")))
        forms::x11::Say(*notice);
    try {
        Main();
    } catch (...) {
        // An error leaving Main ends it like any other procedure's; the windows it made live on.
    }
    // Until End, or until the user has closed every window.
    while (!forms::x11::Windows().empty()) {
        forms::x11::DispatchPending();
        forms::x11::RaiseDueTimers();
        if (forms::x11::Windows().empty())
            break;
        forms::x11::WaitForWork();
    }
    return forms::x11::ExitStatus();
}
