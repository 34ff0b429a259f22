#pragma once
#include <string>
#include <string_view>

namespace testcases {

// A byte order mark, then the text in UTF-16 LE, as Notepad saves a "Unicode" file.
inline std::string Utf16Le(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

} // namespace testcases
