#include "app/settings/commands.h"
#include "app/placement.h"
#include "face/f_cursor_gaze.h"
#include "forms/application.h"
#include "forms/errors.h"
#include "forms/numbers.h"

using namespace Commands;
using forms::ResumeNext;

void Main()
{
    if (forms::ResumeNextIf([] { return forms::App.PrevInstance(); }))
        forms::End();

    InitAppPaths();
    InitIni();

    std::wstring topText;
    std::wstring leftText;
    ResumeNext([&] { topText = ReadIni(AppName, L"Top", IniFileToRead, L""); });
    ResumeNext([&] { leftText = ReadIni(AppName, L"Left", IniFileToRead, L""); });

    // Not loaded yet: the first position set loads it, shaped and topmost, while still hidden.
    static fCursorGaze face;
    if (topText.empty() && leftText.empty()) {
        // The top centre of what the panels leave, so that a top panel stays uncovered.
        ResumeNext([] { face.SetTop(forms::Screen.WorkTop()); });
        ResumeNext([] {
            face.SetLeft(TopCentreLeft(forms::Screen.WorkLeft(), forms::Screen.WorkWidth(), face.Width()));
        });
    } else {
        ResumeNext([&] { face.SetTop(forms::ToSingle(forms::LeadingNumber(topText))); });
        ResumeNext([&] { face.SetLeft(forms::ToSingle(forms::LeadingNumber(leftText))); });
    }

    ResumeNext([] { face.Show(); });
}
