#pragma once
// On Windows the program calls the real Windows API: <windows.h> itself, with the few functions
// whose pixels depend on the screen's DPI taken under the same names by the forms run time, so
// that the program counts in its own pixels on every screen; and the settings file's, so that a
// write that fails is shown to the user.
#include "logical.h"
#include "reported.h"

#define GetWindowRect LogicalGetWindowRect
#define GetCursorPos LogicalGetCursorPos
#define SetWindowPos LogicalSetWindowPos
#define SetWindowRgn LogicalSetWindowRgn
#define GetWindowRgn LogicalGetWindowRgn
#define CreateDirectoryA ReportedCreateDirectoryA
#define WritePrivateProfileStringA ReportedWritePrivateProfileStringA
