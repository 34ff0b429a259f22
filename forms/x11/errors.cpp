// What the backend says when the server cannot be had: not there, not answering, or gone; and
// how the program ends.
#include "backend.h"

#include "forms/errors.h"
#include "forms/platform/events.h"
#include "forms/platform/report.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace forms::x11 {

namespace {

// After this long without the connection's setup the program says so and ends.
constexpr unsigned AnswerSeconds = 10;

void SayNoAnswerAndEnd(int)
{
    // Only what a signal handler may call; the text was made before the alarm was set.
    const Backend& b = State();
    ssize_t ignored = write(STDERR_FILENO, b.silence, b.silenceLength);
    static_cast<void>(ignored);
    _exit(1);
}

} // namespace

AnswerDeadline::AnswerDeadline(const std::string& name) noexcept
{
    Backend& b = State();
    const int n = std::snprintf(b.silence, sizeof b.silence, "%s: the X display %s does not answer (waited %u s)\n",
                                program_invocation_short_name, name.c_str(), AnswerSeconds);
    b.silenceLength = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof b.silence - 1);
    struct sigaction action {};
    action.sa_handler = &SayNoAnswerAndEnd;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &saved_);
    alarm(AnswerSeconds);
}

AnswerDeadline::~AnswerDeadline()
{
    alarm(0);
    sigaction(SIGALRM, &saved_, nullptr);
}

void CannotOpen(const std::string& name, int error, const char* reason)
{
    Backend& b = State();
    if (!b.saidCannotOpen) {
        if (name.empty())
            platform::Complain("cannot open the X display: DISPLAY is not set");
        else if (reason)
            platform::Complain("cannot open the X display " + name + ": " + reason);
        else if (error != 0)
            platform::Complain(platform::Failure("cannot open the X display " + name, error));
        else
            platform::Complain("cannot open the X display " + name);
    }
    b.saidCannotOpen = true;
    throw Error("cannot open the X display");
}

void EndIfDisconnected(xcb_connection_t* c) noexcept
{
    if (!xcb_connection_has_error(c))
        return;
    platform::Complain("lost the connection to the X display " + State().displayName);
    EndCompositorPointer();
    std::_Exit(platform::ExitStatus());
}

} // namespace forms::x11

namespace forms::platform {

void Exit() noexcept
{
    // Flushing is not enough: a server that sees the connection closed may drop requests it has
    // not read yet.
    if (xcb_connection_t* connection = x11::OpenedConnection())
        x11::Sync(connection);
    x11::EndCompositorPointer();
    std::_Exit(ExitStatus());
}

} // namespace forms::platform
