#pragma once
#include "forms/platform/geometry.h"

#include <string>

namespace forms {

// The running program.
struct Application {
    std::wstring Path();     // the executable's folder; no trailing separator except at a root
    std::wstring EXEName();  // the executable's file name without folder and extension
    // True when another copy of this program runs already; the answer holds for the whole run.
    bool PrevInstance();
    // Whether the program may create files in its own folder: not so for a copy installed where
    // only an administrator writes.
    bool PathWritable();
    // The folder where this user's settings of the program go when it cannot keep them beside
    // itself: on Windows the product's folder in the user's application data, elsewhere the
    // executable's name in lower case in the user's configuration folder ($XDG_CONFIG_HOME,
    // else ~/.config). Not created here.
    std::wstring UserSettingsPath(const std::wstring& product);
    // Whether the system's file functions take a path this long: on Windows without long paths,
    // one of MAX_PATH characters or more would have them open another file, or none.
    bool TakesPath(const std::wstring& path);
};
extern Application App;

// The file that an installer puts down to mark the copy named name in folder (ending in the
// separator) as installed: beside it on Windows; elsewhere in its prefix's data folder
// (bin/../share/name/installed), as bin is for commands.
std::wstring InstalledMarker(const std::wstring& folder, const std::wstring& name);

struct FormDefinition;

// The primary monitor.
struct ScreenObject {
    float Width();  // twips
    float Height();
    // What the desktop leaves to windows on the primary monitor (its panels excepted), in twips:
    // the whole monitor where that cannot hold the largest form the program has made.
    float WorkLeft();
    float WorkTop();
    float WorkWidth();
    float TwipsPerPixelX();
    float TwipsPerPixelY();

    // The forms that exist, made and gone: the work area must hold the largest to count.
    void FormMade(const FormDefinition& definition);
    void FormGone(const FormDefinition& definition) noexcept;

private:
    Rect LargestForm();
};
extern ScreenObject Screen;

// Dispatches the messages that are waiting, then returns.
void DoEvents();

// Ends the program at once; nothing after it runs.
[[noreturn]] void End();

} // namespace forms

// The program's start procedure, called by the run time before its message loop.
void Main();
// Where the program would keep its settings now, and the file it reads them from until that one
// exists; named by the native command line's help.
void ProgramSettingsFiles(std::wstring& kept, std::wstring& read);
