// The settings file functions with Windows' rules for INI files, as Windows and Wine answer them
// (forms/profile.h), over the disk's files (forms/platform/files.h). Texts are UTF-8 bytes.
//
// Two faults of Windows' own are mended: a write never leaves a half-written file, and names or
// values holding a line break are refused instead of adding lines to the file.
#include "winapi.h"

#include "forms/platform/events.h"

#include "forms/platform/files.h"
#include "forms/profile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

// Only a section and a key together are looked up: with either one null (Windows would list the
// names) the answer is an empty text.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR file)
{
    forms::platform::EndTimerRests();
    if (buffer == nullptr || size == 0)
        return 0;
    if (section == nullptr || key == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    // Windows drops trailing spaces of the default (tabs stay, as in Wine).
    std::string_view answer = defaultValue != nullptr ? defaultValue : "";
    while (!answer.empty() && answer.back() == ' ')
        answer.remove_suffix(1);

    std::optional<std::string> value;
    try {
        if (file != nullptr)
            if (const std::optional<std::string> text = forms::platform::ReadSettingsFile(file))
                value = forms::ProfileValue(*text, section, key);
    } catch (const std::bad_alloc&) {
        // The default stands in for a file too large to hold.
    }
    if (value)
        answer = *value;
    const std::size_t n = std::min<std::size_t>(answer.size(), size - 1);
    std::memcpy(buffer, answer.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// A null value deletes the key, a null key the whole section. Deleting what is not there is done
// without touching the file.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    forms::platform::EndTimerRests();
    if (section == nullptr || file == nullptr)
        return FALSE;
    forms::ProfileWrite write{section, std::nullopt, std::nullopt};
    if (key != nullptr)
        write.key = key;
    if (value != nullptr)
        write.value = value;
    if (forms::BreaksLines(write))
        return FALSE;
    return forms::platform::RewriteSettingsFile(file, [&](std::string_view old) { return forms::ProfileWritten(old, write); })
               ? TRUE
               : FALSE;
}

// Linux has no short names: the path is the long path, whether or not the file exists.
DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size)
{
    forms::platform::EndTimerRests();
    if (shortPath == nullptr)
        return 0;
    const std::size_t length = std::strlen(shortPath);
    if (longPath == nullptr || length >= size)
        return static_cast<DWORD>(length + 1);
    std::memmove(longPath, shortPath, length + 1);  // Windows allows the same buffer for both
    return static_cast<DWORD>(length);
}
