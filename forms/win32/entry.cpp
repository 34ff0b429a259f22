#include "forms/application.h"
#include "forms/main_loop.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return forms::RunProgram(&Main);
}
