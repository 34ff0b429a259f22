#pragma once
// What the program says on stderr natively: nothing while all goes well, one line for each
// thing it could not do, naming the path and the reason. A Windows GUI program says nothing:
// there, ExitStatus alone is supplied.
#include <string>
#include <string_view>

namespace forms::platform {

// One line, "program: text", that changes nothing else.
void Say(std::string_view text) noexcept;
// One line for something the program could not do; it then ends unsuccessfully.
void Complain(std::string_view text) noexcept;
// What the program ends with: 0, or 1 once something was complained of.
int ExitStatus() noexcept;
// "path: reason" for a failed call, the reason from the error number.
std::string Failure(std::string_view path, int error);

} // namespace forms::platform
