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

std::string Help(const std::string& name, const SettingsFileNames& files)
{
    std::string place;
    if (files.kept.empty())
        place = "This copy keeps no place: it finds no file to keep it in.\n";
    else
        place = "This copy keeps the place in\n  " + files.kept + "\n";
    if (!files.read.empty() && files.read != files.kept)
        place += "and reads it from " + files.read + " until that file is there.\n";
    return "Usage: " + name + " [--help | --version]\n"
           "A face on the desktop whose eyes follow the mouse pointer.\n"
           "\n"
           "Drag the face with the left mouse button to move it; double-click it to keep its\n"
           "place and close it. " + place +
           "\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n";
}

bool IsOption(const std::string& word)
{
    return word.size() > 1 && word[0] == '-';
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

std::optional<int> AnswerCommandLine(int argc, char** argv, SettingsFileNames (*settingsFiles)())
{
    if (argc <= 1)
        return std::nullopt;
    const std::string name = ProgramName(argv[0]);
    const std::string first = argv[1];
    const bool known = first == "--help" || first == "--version";
    if (argc == 2 && first == "--help")
        return Print(name, Help(name, settingsFiles()));
    if (argc == 2 && first == "--version")
        return Print(name, name + " " GLIMMERKIN_VERSION "\n");
    std::string wrong;
    if (known)
        wrong = "unexpected argument '" + std::string(argv[2]) + "' after " + first;
    else if (IsOption(first))
        wrong = "unknown option '" + first + "'";
    else
        wrong = "unexpected argument '" + first + "': the program takes no arguments";
    std::fprintf(stderr, "%s: %s (try '%s --help')\n", name.c_str(), wrong.c_str(), name.c_str());
    return 2;
}

} // namespace forms::posix
