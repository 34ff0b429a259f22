#include "face/eye_tracking.h"

#include "forms/errors.h"
#include "forms/numbers.h"

#include <cmath>

using forms::Add;
using forms::ResumeNext;
using forms::Subtract;

namespace {

double Distance(std::int32_t eyeX, std::int32_t eyeY, POINT pointer)
{
    const double dx = Subtract(eyeX, pointer.x);
    const double dy = Subtract(eyeY, pointer.y);
    return std::sqrt(std::pow(dx, 2.0) + std::pow(dy, 2.0));
}

PupilCentre Pupil(POINT eye, double dirX, double dirY)
{
    const double y = eye.y - EyeTracking::PupilShift * dirY;
    const double x = eye.x - EyeTracking::PupilShift * dirX;
    return {static_cast<float>(x), static_cast<float>(y)};
}

} // namespace

void EyeTracking::LocateEyes() noexcept
{
    ResumeNext([this] { LeftEyeX = Add(WindowRect.left, LeftEye.x); });
    ResumeNext([this] { LeftEyeY = Add(WindowRect.top, LeftEye.y); });
    ResumeNext([this] { RightEyeX = Add(WindowRect.left, RightEye.x); });
    ResumeNext([this] { RightEyeY = Add(WindowRect.top, RightEye.y); });
}

void EyeTracking::AimEyes() noexcept
{
    ResumeNext([this] { LeftEyeDist = Distance(LeftEyeX, LeftEyeY, CursorPos); });
    ResumeNext([this] { RightEyeDist = Distance(RightEyeX, RightEyeY, CursorPos); });
    // On the centre itself the pupil looks straight ahead.
    if (LeftEyeDist == 0.0)
        LeftEyeDist = 1.0;
    if (RightEyeDist == 0.0)
        RightEyeDist = 1.0;
    ResumeNext([this] { LeftEyeDirY = Subtract(LeftEyeY, CursorPos.y) / LeftEyeDist; });
    ResumeNext([this] { LeftEyeDirX = Subtract(LeftEyeX, CursorPos.x) / LeftEyeDist; });
    ResumeNext([this] { RightEyeDirY = Subtract(RightEyeY, CursorPos.y) / RightEyeDist; });
    ResumeNext([this] { RightEyeDirX = Subtract(RightEyeX, CursorPos.x) / RightEyeDist; });
}

PupilCentre EyeTracking::LeftPupil() const noexcept
{
    return Pupil(LeftEye, LeftEyeDirX, LeftEyeDirY);
}

PupilCentre EyeTracking::RightPupil() const noexcept
{
    return Pupil(RightEye, RightEyeDirX, RightEyeDirY);
}
