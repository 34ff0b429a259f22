// The face for tests that also need Xlib, whose Region the trimmer's would clash with.
#include "face/f_cursor_gaze.h"
#include "face_maker.h"

std::unique_ptr<forms::Form> MakeFace()
{
    return std::make_unique<fCursorGaze>();
}
