// Files and folders as Windows describes them. Linux has no attributes beyond the permissions:
// a file the user may not write is read-only.
#include "winapi.h"

#include "forms/platform/events.h"
#include "forms/platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

DWORD GetFileAttributesA(LPCSTR path)
{
    forms::platform::EndTimerRests();
    struct stat status;
    if (path == nullptr || stat(path, &status) != 0)
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (access(path, W_OK) != 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Without security attributes Windows gives a new folder in the user's profile to the user alone;
// here that is mode 0700, as the XDG rules ask of the configuration folder.
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES)
{
    forms::platform::EndTimerRests();
    if (path == nullptr)
        return FALSE;
    return forms::platform::MakeSettingsFolder(path) ? TRUE : FALSE;
}
