#pragma once
#include <optional>
#include <string>

namespace forms::posix {

// The settings file the program keeps its place in, and the one it reads until that one exists
// (often the same); empty when it keeps none.
struct SettingsFileNames {
    std::string kept;
    std::string read;
};

// Answers --help and --version, and refuses anything else; nullopt when there were no arguments
// and the program is to run, else the exit status. The help names the files that
// `settingsFiles` gives, asked only for the help.
std::optional<int> AnswerCommandLine(int argc, char** argv, SettingsFileNames (*settingsFiles)());

} // namespace forms::posix
