#pragma once
// On Windows the program calls the real Windows API.
#include <windows.h>
