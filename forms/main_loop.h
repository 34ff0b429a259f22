#pragma once
namespace forms {

// Runs the program: its start procedure, then the message loop until End or until the user has
// closed every window. Answers the exit status.
int RunProgram() noexcept;

} // namespace forms
