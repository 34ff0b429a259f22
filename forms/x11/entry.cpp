#include "forms/application.h"
#include "forms/main_loop.h"
#include "forms/platform/report.h"
#include "forms/platform/text.h"
#include "forms/posix/command_line.h"
#include "forms/wayland_session.h"

#include <cstdlib>

namespace {

forms::posix::SettingsFileNames SettingsFiles()
{
    std::wstring kept;
    std::wstring read;
    ProgramSettingsFiles(kept, read);
    return {forms::ToAnsi(kept), forms::ToAnsi(read)};
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto status = forms::posix::AnswerCommandLine(argc, argv, &SettingsFiles))
        return *status;
    if (const auto notice = forms::WaylandNotice(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE")))
        forms::platform::Say(*notice);
    return forms::RunProgram(&Main);
}
