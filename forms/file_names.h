#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace forms {

// Where the file name starts in a path: after the last of the separators, or at 0.
std::size_t NameStart(std::wstring_view path, std::wstring_view separators) noexcept;

// The file name without its folder and its last extension ("a.b.exe" gives "a.b").
std::wstring NameWithoutExtension(std::wstring_view path, std::wstring_view separators);

} // namespace forms
