#pragma once
#include "forms/picture.h"
#include "winapi.h"

#include <cstdint>

struct PupilCentre {
    float x, y;
};

// Where the pupils look: worked out afresh on every tick from the window's outer rectangle and
// the pointer, both in screen pixels. Each step that fails (a 32-bit overflow) leaves its member
// as the previous tick left it.
struct EyeTracking {
    static constexpr POINT LeftEye{48, 94};  // in the window, which has no border
    static constexpr POINT RightEye{106, 92};
    static constexpr float EyeRadius = 6;
    static constexpr float PupilRadius = 3;
    static constexpr double PupilShift = 3;  // EyeRadius - PupilRadius keeps the pupil inside
    static constexpr forms::Color EyeWhite = 0xFFF8F8;
    static constexpr forms::Color PupilBlack = 0;

    POINT CursorPos{};
    RECT WindowRect{};
    std::int32_t LeftEyeX = 0;
    std::int32_t LeftEyeY = 0;
    std::int32_t RightEyeX = 0;
    std::int32_t RightEyeY = 0;
    double LeftEyeDist = 0;
    double RightEyeDist = 0;
    double LeftEyeDirY = 0;
    double LeftEyeDirX = 0;
    double RightEyeDirY = 0;
    double RightEyeDirX = 0;

    // The eye centres on the screen, from WindowRect.
    void LocateEyes() noexcept;
    // The distances to CursorPos and the unit vectors from it to each eye.
    void AimEyes() noexcept;

    // Drawing positions in the window, PupilShift from each eye's centre toward the pointer.
    PupilCentre LeftPupil() const noexcept;
    PupilCentre RightPupil() const noexcept;
};
