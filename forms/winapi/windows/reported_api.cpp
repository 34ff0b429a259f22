#include "reported.h"

#include "forms/platform/report.h"
#include "forms/settings_refusal.h"

#include <string>

namespace {

forms::UnmadeFolders unmadeFolders;

// The system's own words for the error, without the full stop and the line's end.
std::string Reason(DWORD error)
{
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.'))
        --n;
    if (n == 0)
        return "error " + std::to_string(error);
    return std::string(text, n);
}

} // namespace

BOOL ReportedCreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes)
{
    if (CreateDirectoryA(path, attributes)) {
        unmadeFolders.Forget();
        return TRUE;
    }
    const DWORD error = GetLastError();
    try {
        if (path && error != ERROR_ALREADY_EXISTS)
            unmadeFolders.Failed(path, Reason(error));
    } catch (...) {
    }
    SetLastError(error);
    return FALSE;
}

BOOL ReportedWritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    if (WritePrivateProfileStringA(section, key, value, file)) {
        unmadeFolders.Forget();
        return TRUE;
    }
    const DWORD error = GetLastError();
    try {
        if (section && file)
            forms::platform::Alert(unmadeFolders.Refusal(file, Reason(error)));
    } catch (...) {
    }
    SetLastError(error);
    return FALSE;
}
