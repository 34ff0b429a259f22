#pragma once
// Settings (INI) files by the rules of Windows' profile functions, on the file's bytes alone:
// nothing here reads or writes a file. Names, values and answers are the program's ANSI texts.
// Section and key names are compared with ASCII case folding only: the program's names are
// ASCII, and other characters are compared as they are.
#include <optional>
#include <string>
#include <string_view>

namespace forms {

// The value of a key in a section, without the blanks around it and one pair of quotes; none
// when the file has no such key, or only a line with its name and no "=". The first section
// and the first key of the name count.
std::optional<std::string> ProfileValue(std::string_view file, std::string_view section, std::string_view key);

// A write as the profile functions take it; the names are trimmed as Windows trims them.
struct ProfileWrite {
    std::string_view section;
    std::optional<std::string_view> key;    // none: the section goes, with all its lines
    std::optional<std::string_view> value;  // none: the key's line goes
};

// Whether a name or the value holds a line break, which would add lines of its own to the file.
bool BreaksLines(const ProfileWrite& write);

// The file's bytes after the write: every line it does not touch as it was, added lines ending
// as the file's do. The same bytes when there is nothing to do.
std::string ProfileWritten(std::string_view file, const ProfileWrite& write);

} // namespace forms
