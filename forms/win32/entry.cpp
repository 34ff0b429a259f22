#include "forms/application.h"
#include "native.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // No SetProcessDPIAware: the manifest keeps the program DPI-unaware, 15 twips a pixel.
    try {
        Main();
    } catch (...) {
        // An error leaving Main ends it like any other procedure's; the windows it made live on.
    }
    if (forms::win32::FormWindows() == 0)
        return 0;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
