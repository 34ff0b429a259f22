#pragma once
// The functions of the Windows API whose pixels a DPI-aware program gets in the screen's units,
// answering in the program's own pixels (those of 96 dots per inch) for the forms' windows, by
// each window's DPI; for other windows, the system's own answer.
#include <windows.h>

BOOL LogicalGetWindowRect(HWND window, LPRECT rect);
BOOL LogicalGetCursorPos(LPPOINT point);
BOOL LogicalSetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// The window owns the region on success, as with SetWindowRgn.
int LogicalSetWindowRgn(HWND window, HRGN region, BOOL redraw);
int LogicalGetWindowRgn(HWND window, HRGN copy);
