#include "forms/posix/command_line.h"

#include "version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace forms::posix {

namespace {

std::string ProgramName(const char* argv0)
{
    const char* slash = argv0 ? std::strrchr(argv0, '/') : nullptr;
    const char* name = slash ? slash + 1 : argv0;
    return name && *name ? name : "glimmerkin";
}

std::string Help(const std::string& name)
{
    return "Usage: " + name + " [--help | --version]\n"
           "A face on the desktop whose eyes follow the mouse pointer.\n"
           "\n"
           "Drag the face with the left mouse button to move it; double-click it to keep its\n"
           "place and close it. The place is kept in " + name + ".ini beside the program or,\n"
           "where the program cannot write in its folder, in\n"
           "$XDG_CONFIG_HOME/" + name + "/" + name + ".ini (by default ~/.config).\n"
           "\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n";
}

// What was asked for must reach its reader, or the exit status says it did not.
int Print(const std::string& name, const std::string& text)
{
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write to standard output: %s\n", name.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, char** argv)
{
    if (argc <= 1)
        return std::nullopt;
    const std::string name = ProgramName(argv[0]);
    const std::string option = argv[1];
    if (argc == 2 && option == "--help")
        return Print(name, Help(name));
    if (argc == 2 && option == "--version")
        return Print(name, name + " " GLIMMERKIN_VERSION "\n");
    const bool known = option == "--help" || option == "--version";
    std::fprintf(stderr, "%s: %s '%s'\nTry '%s --help'.\n", name.c_str(), known ? "unexpected argument" : "unknown option",
                 known ? argv[2] : argv[1], name.c_str());
    return 2;
}

} // namespace forms::posix
