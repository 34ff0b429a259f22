#pragma once
#include <optional>

namespace forms::posix {

// Answers --help and --version, and refuses anything else; nullopt when there were no arguments
// and the program is to run, else the exit status.
std::optional<int> AnswerCommandLine(int argc, char** argv);

} // namespace forms::posix
