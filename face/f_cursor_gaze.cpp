#include "face/f_cursor_gaze.h"

#include "app/settings/commands.h"
#include "forms/application.h"
#include "forms/errors.h"
#include "forms/numbers.h"

using forms::ResumeNext;

namespace {

const forms::FormDefinition Definition = {
    .BorderStyle = forms::BorderNone,
    .ClientWidth = 2250,
    .ClientHeight = 3375,
    .Left = 2190,
    .Top = 2715,
    .ScaleMode = forms::ScalePixels,
    .FillStyle = forms::FillSolid,
    .AutoRedraw = false,
    .BackColor = 0xFFFFFF,
    .Picture = L"FACE",
    .Icon = L"EYES",
    .Caption = L"Form1",
    .MinButton = false,
    .MaxButton = false,
    .ShowInTaskbar = false,
};

} // namespace

fCursorGaze::fCursorGaze() : forms::Form(Definition), tmr(*this, 70, [this] { tmr_Timer(); }) {}

void fCursorGaze::Form_Load()
{
    ResumeNext([this] {
        if (!Trimmer)
            Trimmer = std::make_unique<cTrimmer>();
        Trimmer->TrimForm(*this);
    });
    ResumeNext([this] {
        SetWindowPos(hWnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    });
}

void fCursorGaze::Form_MouseDown(std::int16_t button, std::int16_t, float, float)
{
    if (button == forms::LeftButton) {
        if (!Trimmer)
            Trimmer = std::make_unique<cTrimmer>();
        Trimmer->GrabForm(*this);
    }
}

void fCursorGaze::Form_DblClick()
{
    using namespace Commands;
    MakeIniFolder();
    ResumeNext([this] { WriteIni(AppName, L"Top", forms::ToText(Top()), IniFile); });
    ResumeNext([this] { WriteIni(AppName, L"Left", forms::ToText(Left()), IniFile); });
    forms::End();
}

void fCursorGaze::tmr_Timer()
{
    ResumeNext([this] { GetWindowRect(hWnd(), &WindowRect); });
    LocateEyes();
    ResumeNext([this] { GetCursorPos(&CursorPos); });
    AimEyes();

    ResumeNext([this] { SetFillColor(EyeWhite); });
    ResumeNext([this] { Circle(LeftEye.x, LeftEye.y, EyeRadius, EyeWhite); });
    ResumeNext([this] { Circle(RightEye.x, RightEye.y, EyeRadius, EyeWhite); });
    ResumeNext([this] { SetFillColor(PupilBlack); });
    ResumeNext([this] {
        const PupilCentre pupil = LeftPupil();
        Circle(pupil.x, pupil.y, PupilRadius, PupilBlack);
    });
    ResumeNext([this] {
        const PupilCentre pupil = RightPupil();
        Circle(pupil.x, pupil.y, PupilRadius, PupilBlack);
    });
}
