// The server's errors, and what the backend says when the server cannot be had: not there, not
// answering, or gone; and how the program ends.
#include "backend.h"

#include "forms/errors.h"
#include "forms/platform/events.h"
#include "forms/platform/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace forms::x11 {

namespace {

// After this long without the connection's setup the program says so and ends.
constexpr unsigned AnswerSeconds = 10;

void SayNoAnswerAndEnd(int)
{
    // Only what a signal handler may call; the text was made before the alarm was set.
    const Backend& b = State();
    ssize_t ignored = write(STDERR_FILENO, b.noAnswerLine, b.noAnswerLength);
    static_cast<void>(ignored);
    _exit(1);
}

// The core protocol's errors by their codes; an extension's go by number.
constexpr const char* CoreErrors[] = {nullptr,       "BadRequest", "BadValue",  "BadWindow",         "BadPixmap",
                                      "BadAtom",     "BadCursor",  "BadFont",   "BadMatch",          "BadDrawable",
                                      "BadAccess",   "BadAlloc",   "BadColor",  "BadGC",             "BadIDChoice",
                                      "BadName",     "BadLength",  "BadImplementation"};

bool SayErrors() noexcept
{
    std::optional<bool>& say = State().sayErrors;
    if (!say) {
        const char* value = std::getenv("GLIMMERKIN_DEBUG_X");
        say = value && *value && std::strcmp(value, "0") != 0;
    }
    return *say;
}

} // namespace

void NoteError(xcb_generic_error_t* error) noexcept
{
    const Owned<xcb_generic_error_t> owned(error);
    if (error)
        NoteError(*error);
}

void NoteError(const xcb_generic_error_t& error) noexcept
{
    if (!SayErrors())
        return;
    char name[24];
    if (error.error_code < std::size(CoreErrors) && CoreErrors[error.error_code])
        std::snprintf(name, sizeof name, "%s", CoreErrors[error.error_code]);
    else
        std::snprintf(name, sizeof name, "error %u", unsigned{error.error_code});
    // One write, so that lines of two programs on one terminal do not mix.
    char line[200];
    const int n = std::snprintf(line, sizeof line,
                                "%s: X error %s: request major %u minor %u, resource 0x%x, sequence %u\n",
                                program_invocation_short_name, name, unsigned{error.major_code},
                                unsigned{error.minor_code}, unsigned{error.resource_id},
                                unsigned{error.full_sequence});
    if (n > 0) {
        const ssize_t ignored = write(STDERR_FILENO, line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
        static_cast<void>(ignored);
    }
}

AnswerDeadline::AnswerDeadline(const std::string& name) noexcept
{
    Backend& b = State();
    const int n =
        std::snprintf(b.noAnswerLine, sizeof b.noAnswerLine, "%s: the X display %s does not answer (waited %u s)\n",
                      program_invocation_short_name, name.c_str(), AnswerSeconds);
    b.noAnswerLength = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof b.noAnswerLine - 1);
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
            platform::Complain(std::string("cannot open the X display: ") + (reason ? reason : "no display named"));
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
