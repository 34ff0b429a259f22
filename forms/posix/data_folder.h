#pragma once
#include <string>

namespace forms::posix {

// The data of the program in `folder` (ending in '/'), named `name`, as a package installs it:
// bin/../share/<name>/, as bin is for commands. Ends in '/'.
std::wstring DataFolder(const std::wstring& folder, const std::wstring& name);

} // namespace forms::posix
