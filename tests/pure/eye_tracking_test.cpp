#include "face/eye_tracking.h"

#include "tests/case_names.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ostream>

namespace {

EyeTracking Tick(RECT window, POINT pointer, EyeTracking eyes = {})
{
    eyes.WindowRect = window;
    eyes.LocateEyes();
    eyes.CursorPos = pointer;
    eyes.AimEyes();
    return eyes;
}

constexpr RECT Window{100, 200, 250, 425};

struct PupilCase {
    const char* what;
    RECT window;
    POINT pointer;
    PupilCentre left, right;
};

void PrintTo(const PupilCase& c, std::ostream* out)
{
    *out << c.what;
}

class PupilPositions : public testing::TestWithParam<PupilCase> {};

TEST_P(PupilPositions, LookTowardThePointer)
{
    const PupilCase& c = GetParam();
    const EyeTracking eyes = Tick(c.window, c.pointer);
    EXPECT_NEAR(eyes.LeftPupil().x, c.left.x, 0.001);
    EXPECT_NEAR(eyes.LeftPupil().y, c.left.y, 0.001);
    EXPECT_NEAR(eyes.RightPupil().x, c.right.x, 0.001);
    EXPECT_NEAR(eyes.RightPupil().y, c.right.y, 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PupilPositions,
    testing::Values(
        PupilCase{"on the left eye's centre", Window, {148, 294}, {48, 94}, {103.0018f, 92.1034f}},
        PupilCase{"on the right eye's centre", Window, {206, 292}, {50.9982f, 93.8966f}, {106, 92}},
        PupilCase{"one pixel right of the left eye", Window, {149, 294}, {51, 94}, {103.0018f, 92.1052f}},
        PupilCase{"a 3-4-5 triangle", Window, {151, 298}, {49.8f, 96.4f}, {103.0177f, 92.3253f}},
        PupilCase{"far left on the eye's row", Window, {-851, 294}, {45, 94}, {103.0000f, 92.0057f}},
        PupilCase{"monitor left of and above the primary", {-500, -300, -350, -75}, {-900, -800},
                  {46.1940f, 91.6048f}, {104.0506f, 89.7197f}}),
    testcases::NameFromWhat());

TEST(EyeTracking, CentresAndDirectionsOfAThreeFourFiveTriangle)
{
    const EyeTracking eyes = Tick(Window, {151, 298});
    EXPECT_EQ(eyes.LeftEyeX, 148);
    EXPECT_EQ(eyes.LeftEyeY, 294);
    EXPECT_EQ(eyes.RightEyeX, 206);
    EXPECT_EQ(eyes.RightEyeY, 292);
    EXPECT_EQ(eyes.LeftEyeDist, 5.0);
    EXPECT_EQ(eyes.LeftEyeDirX, -0.6);
    EXPECT_EQ(eyes.LeftEyeDirY, -0.8);
}

TEST(EyeTracking, PointerOnTheCentreCountsAsDistanceOne)
{
    const EyeTracking eyes = Tick(Window, {148, 294});
    EXPECT_EQ(eyes.LeftEyeDist, 1.0);
    EXPECT_EQ(eyes.LeftEyeDirX, 0.0);
    EXPECT_EQ(eyes.LeftEyeDirY, 0.0);
    EXPECT_GT(eyes.RightEyeDist, 1.0);
}

TEST(EyeTracking, AnOverflowingStepKeepsThePreviousTicksValue)
{
    const EyeTracking before = Tick(Window, {151, 298});

    const EyeTracking afterWindow = Tick({INT32_MAX - 20, 200, INT32_MAX, 425}, {151, 298}, before);
    EXPECT_EQ(afterWindow.LeftEyeX, before.LeftEyeX);   // left + 48 overflows
    EXPECT_EQ(afterWindow.RightEyeX, before.RightEyeX); // left + 106 overflows
    EXPECT_EQ(afterWindow.LeftEyeY, 294);

    const EyeTracking afterPointer = Tick({-100, 200, 50, 425}, {INT32_MAX, 294}, before);
    EXPECT_EQ(afterPointer.LeftEyeX, -52);
    EXPECT_EQ(afterPointer.LeftEyeDist, before.LeftEyeDist);  // -52 - INT32_MAX overflows
    EXPECT_EQ(afterPointer.LeftEyeDirX, before.LeftEyeDirX);
    EXPECT_EQ(afterPointer.LeftEyeDirY, 0.0 / before.LeftEyeDist);
}

TEST(EyeTracking, PupilsAlwaysSitThreePixelsFromTheCentreAndNeverFurther)
{
    for (LONG y = -400; y <= 900; y += 7) {
        for (LONG x = -400; x <= 700; x += 7) {
            const EyeTracking eyes = Tick(Window, {x, y});
            const struct {
                PupilCentre pupil;
                POINT eye, screen;
            } both[] = {{eyes.LeftPupil(), EyeTracking::LeftEye, {148, 294}},
                        {eyes.RightPupil(), EyeTracking::RightEye, {206, 292}}};
            for (const auto& b : both) {
                const double shift = std::hypot(double{b.pupil.x} - b.eye.x, double{b.pupil.y} - b.eye.y);
                if (x == b.screen.x && y == b.screen.y)
                    EXPECT_EQ(shift, 0.0);
                else
                    EXPECT_NEAR(shift, 3.0, 1e-5) << "pointer " << x << "," << y;
            }
        }
    }
}

} // namespace
