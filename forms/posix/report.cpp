#include "forms/platform/report.h"
#include "forms/posix/alert.h"
#include "forms/posix/state.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace forms::posix {

namespace {

State state;

} // namespace

State& TheState() noexcept
{
    return state;
}

} // namespace forms::posix

namespace forms::platform {

namespace {

using posix::TheState;

} // namespace

void Say(std::string_view text) noexcept
{
    try {
        std::string line = program_invocation_short_name;
        line.append(": ").append(text).append("\n");
        std::string_view rest = line;
        while (!rest.empty()) {
            const ssize_t n = write(STDERR_FILENO, rest.data(), rest.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    } catch (...) {
        // Out of memory for the line: there is nothing else to say it with.
    }
}

void Complain(std::string_view text) noexcept
{
    TheState().exitStatus = 1;
    if (text == TheState().lastComplaint)
        return;
    Say(text);
    try {
        TheState().lastComplaint = text;
    } catch (...) {
        TheState().lastComplaint.clear();
    }
}

void Alert(std::string_view text) noexcept
{
    const bool again = text == TheState().lastComplaint;
    Complain(text);
    if (!again)
        posix::ShowAlert(text);
}

int ExitStatus() noexcept
{
    return TheState().exitStatus;
}

std::string Failure(std::string_view path, int error)
{
    return std::string(path) + ": " + std::strerror(error);
}

} // namespace forms::platform
