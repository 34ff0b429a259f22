#pragma once
#include <string>

namespace forms {

// Appends the character in UTF-8, up to U+10FFFF; a surrogate, which a caller may keep on
// purpose, takes three bytes as any other character of its range would.
void AppendUtf8(std::string& out, char32_t c);

} // namespace forms
