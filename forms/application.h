#pragma once
#include <string>

namespace forms {

// The running program.
struct Application {
    std::wstring Path();     // the executable's folder; no trailing separator except at a root
    std::wstring EXEName();  // the executable's file name without folder and extension
    // True when another copy of this program runs already; the answer holds for the whole run.
    bool PrevInstance();
};
extern Application App;

// The primary monitor.
struct ScreenObject {
    float Width();  // twips
    float Height();
    float TwipsPerPixelX();
    float TwipsPerPixelY();
};
extern ScreenObject Screen;

// Dispatches the messages that are waiting, then returns.
void DoEvents();

// Ends the program at once; nothing after it runs.
[[noreturn]] void End();

} // namespace forms

// The program's start procedure, called by the run time before its message loop.
void Main();
