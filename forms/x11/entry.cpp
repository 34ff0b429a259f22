#include "forms/application.h"
#include "forms/main_loop.h"
#include "forms/platform/report.h"
#include "forms/platform/text.h"
#include "forms/posix/command_line.h"
#include "forms/x11/compositor_pointer.h"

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
    // The Wayland notice comes with the compositor's pointer, at the first look at the pointer.
    const int status = forms::RunProgram(&Main);
    forms::x11::EndCompositorPointer();
    return status;
}
