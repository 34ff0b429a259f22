#include "forms/application.h"
#include "forms/main_loop.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // No SetProcessDPIAware: the manifest keeps the program DPI-unaware, 15 twips a pixel.
    return forms::RunProgram(&Main);
}
