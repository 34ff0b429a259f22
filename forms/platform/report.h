#pragma once
// What the program says on stderr natively: nothing while all goes well, one line for each
// thing it could not do, naming the path and the reason. A Windows GUI program says nothing:
// there, ExitStatus and Alert alone are supplied.
#include <string>
#include <string_view>

namespace forms::platform {

// The program's name where an alert gives it: a message box's caption, a notification's sender.
inline constexpr char AlertTitle[] = "Tarvell's Glimmerkin";

// One line, "program: text", that changes nothing else.
void Say(std::string_view text) noexcept;
// One line for something the program could not do; it then ends unsuccessfully.
void Complain(std::string_view text) noexcept;
// As Complain, for what the user can mend and should see without a terminal (a settings file
// that cannot be written): shown on screen too, in the system's narrow encoding. Windows shows a
// message box and waits until it is closed; natively a desktop notification is sent where a
// session bus and a notification server answer, within 300 ms a call, else stderr alone says it.
// The same line again shows nothing.
void Alert(std::string_view text) noexcept;
// What the program ends with: 0, or 1 once something was complained of.
int ExitStatus() noexcept;
// "path: reason" for a failed call, the reason from the error number.
std::string Failure(std::string_view path, int error);

} // namespace forms::platform
