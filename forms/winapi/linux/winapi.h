#pragma once
// The few parts of the Windows API that the program calls, for systems without Windows: the
// same names, types and meanings, supplied by the X11 backend. Texts are UTF-8.
#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPSTR = char*;
using LPCSTR = const char*;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

struct SECURITY_ATTRIBUTES;  // not used: folders are the user's own
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct POINT {
    LONG x, y;
};

struct RECT {
    LONG left, top, right, bottom;
};

struct HWND__;  // a window of the forms run time
using HWND = HWND__*;
struct HRGN__;  // a region: a set of rectangles
using HRGN = HRGN__*;
using HGDIOBJ = void*;  // regions are the only GDI objects here

inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1));
constexpr UINT SWP_NOSIZE = 0x1;
constexpr UINT SWP_NOMOVE = 0x2;
constexpr UINT SWP_NOZORDER = 0x4;
constexpr UINT SWP_NOACTIVATE = 0x10;
constexpr UINT WM_NCLBUTTONDOWN = 0xA1;
constexpr WPARAM HTCAPTION = 2;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr int RGN_OR = 2;
constexpr int ERROR = 0;  // region kinds, as CombineRgn and GetWindowRgn answer
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// gdi32
HRGN CreateRectRgn(int left, int top, int right, int bottom);
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);  // RGN_OR only
BOOL DeleteObject(HGDIOBJ object);
BOOL PtInRegion(HRGN region, int x, int y);

// user32
int SetWindowRgn(HWND window, HRGN region, BOOL redraw);  // the window owns it on success
int GetWindowRgn(HWND window, HRGN copy);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetCursorPos(POINT* point);
BOOL ReleaseCapture();
LRESULT SendMessageA(HWND window, UINT message, WPARAM w, LPARAM l);

// kernel32
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR file);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size);
DWORD GetFileAttributesA(LPCSTR path);
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);
