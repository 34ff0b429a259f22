#pragma once
#include <string>
#include <string_view>

// Texts are Unicode in memory; the system's "ANSI" functions take and give its code page.
namespace forms {

std::string ToAnsi(std::wstring_view text);
std::wstring FromAnsi(std::string_view text);

std::wstring UpperCase(std::wstring_view text);
std::wstring LowerCase(std::wstring_view text);

// From the user's regional settings.
wchar_t DecimalSeparator();

// The separator between folders in a path.
wchar_t PathSeparator();

} // namespace forms
