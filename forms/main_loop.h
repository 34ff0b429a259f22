#pragma once
namespace forms {

// Runs the program: its start procedure, then the message loop until End or until the user has
// closed every window. Answers the exit status. The start procedure is handed in, so that the
// run time calls nothing of the program's by name.
int RunProgram(void (*start)()) noexcept;

} // namespace forms
