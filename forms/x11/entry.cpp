#include "forms/application.h"
#include "forms/main_loop.h"
#include "forms/posix/command_line.h"

int main(int argc, char** argv)
{
    if (const auto status = forms::posix::AnswerCommandLine(argc, argv))
        return *status;
    return forms::RunProgram(&Main);
}
