#pragma once
// The functions of the Windows API that write the settings, as the system has them, with a write
// that fails shown in a message box (forms::platform::Alert) naming the file and the reason: the
// program pays no heed to the result, and the user's place would be lost unsaid.
#include <windows.h>

// A folder that cannot be made is said by the write into it that follows.
BOOL ReportedCreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);
BOOL ReportedWritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
