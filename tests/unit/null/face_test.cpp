// The face on the in-memory backend, where the pointer and the clock are scripted: where its
// pupils are drawn after each tick, and its drag.
#include "face/f_cursor_gaze.h"
#include "form_testing.h"
#include "forms/null/null_platform.h"
#include "forms/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace formtest;
namespace null = forms::null;

constexpr int FaceLeft = 500, FaceTop = 400;
constexpr forms::Point LeftEye{48, 94}, RightEye{106, 92};  // in the window
constexpr forms::Color White = 0xFFF8F8, Black = 0;

std::uintptr_t HandleOf(forms::Form& form)
{
    return reinterpret_cast<std::uintptr_t>(form.hWnd());
}

forms::Color ScreenPixel(forms::Form& form, forms::Point at)
{
    const std::optional<null::View> view = null::Inspect(HandleOf(form));
    if (!view)
        return NoColor;
    return view->screen[static_cast<std::size_t>(at.y * view->client.width + at.x)];
}

// Three pixels from the eye's centre toward the pointer, rounded; `away` the other way.
forms::Point PupilPixel(forms::Point eye, forms::Point pointer, double away = 1)
{
    const double dx = pointer.x - (FaceLeft + eye.x), dy = pointer.y - (FaceTop + eye.y);
    const double length = std::hypot(dx, dy);
    if (length == 0)
        return eye;
    return {eye.x + static_cast<std::int32_t>(std::lround(away * 3 * dx / length)),
            eye.y + static_cast<std::int32_t>(std::lround(away * 3 * dy / length))};
}

class NullFace : public testing::Test {
protected:
    void SetUp() override
    {
        face.SetLeft(FaceLeft * Twips);
        face.SetTop(FaceTop * Twips);
        face.Show();
    }
    fCursorGaze face;
};

// One tick after each step of the pointer, the eyes look at where it is, on either monitor.
TEST_F(NullFace, AfterEachTickThePupilsLookAtThePointer)
{
    null::SetMonitors({{{0, 0, 1280, 1024}, {0, 0, 1280, 1000}, true},
                       {{-1920, -200, 0, 880}, {-1920, -200, 0, 880}, false}});
    const struct {
        const char* what;
        forms::Point pointer;
    } path[] = {
        {"far left on the left eye's row", {0, FaceTop + LeftEye.y}},
        {"far right", {1279, FaceTop + LeftEye.y}},
        {"straight above the left eye", {FaceLeft + LeftEye.x, 0}},
        {"straight below it", {FaceLeft + LeftEye.x, 1023}},
        {"between the eyes, just above them", {FaceLeft + 77, FaceTop + 80}},
        {"on the other monitor, above and to the left", {-1500, -150}},
        {"on the left eye's centre", {FaceLeft + LeftEye.x, FaceTop + LeftEye.y}},
    };
    for (const auto& step : path) {
        null::MovePointer(step.pointer);
        null::Run(70);  // one tick of the face's, wherever in its interval the step falls
        for (const forms::Point eye : {LeftEye, RightEye}) {
            const forms::Point pupil = PupilPixel(eye, step.pointer);
            const forms::Point behind = PupilPixel(eye, step.pointer, -1);
            EXPECT_EQ(ScreenPixel(face, pupil), Black) << step.what << ", eye at " << eye.x;
            if (pupil.x != behind.x || pupil.y != behind.y) {
                EXPECT_EQ(ScreenPixel(face, behind), White) << step.what << ", eye at " << eye.x;
            }
        }
    }
}

// The face's tick reads the pointer and its place and draws nothing new while they stand: it
// rests, and a move ends the rest with a tick at once, not at the next of its 70 ms.
TEST_F(NullFace, ARestingFaceFollowsAMoveAtOnce)
{
    const forms::Point left{0, FaceTop + LeftEye.y}, right{1279, FaceTop + LeftEye.y};
    null::MovePointer(left);
    null::Run(1000);
    ASSERT_EQ(ScreenPixel(face, PupilPixel(LeftEye, left)), Black);
    null::MovePointer(right);
    null::Run(1);
    EXPECT_EQ(ScreenPixel(face, PupilPixel(LeftEye, right)), Black) << "a millisecond after the move";
    EXPECT_EQ(ScreenPixel(face, PupilPixel(LeftEye, left)), White);
}

// Counts its ticks, and where the face was at each.
struct Watch {
    explicit Watch(forms::Form& form) : timer(form, 10, [this, &form] {
        RECT r{};
        GetWindowRect(form.hWnd(), &r);
        lefts.push_back(r.left);
    })
    {
    }
    std::vector<LONG> lefts;
    forms::Timer timer;
};

// A left press drags the face as far as the pointer goes while the button is held; the timers
// tick all the while and see it where it is.
TEST_F(NullFace, ALeftPressDragsItAlongThePointersPathWhileItsTimersTick)
{
    const Watch watch(face);
    const forms::Point press{FaceLeft + 75, FaceTop + 120};  // the nose
    null::Queue({.at = press, .time = null::Now(),
                 .dragSteps = {{{press.x + 50, press.y + 30}, 100}, {{press.x + 90, press.y + 60}, 100}}});
    const std::uint64_t start = null::Now();
    forms::DoEvents();
    EXPECT_EQ(null::Now(), start + 200) << "the drag lasts as long as the button is held";
    const RECT r = ScreenRect(face);
    EXPECT_EQ(r.left, FaceLeft + 90);
    EXPECT_EQ(r.top, FaceTop + 60);
    ASSERT_GE(watch.lefts.size(), 19u) << "ticks through the drag";
    EXPECT_EQ(watch.lefts.front(), FaceLeft);
    EXPECT_EQ(watch.lefts.back(), FaceLeft + 50) << "the last tick, before the last step";

    // The right button drags nothing, nor the left once it is up.
    null::Queue({.at = {r.left + 75, r.top + 120}, .button = forms::RightButton, .time = null::Now(),
                 .dragSteps = {{{0, 0}, 100}}});
    forms::DoEvents();
    ReleaseCapture();
    SendMessageA(face.hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
    EXPECT_EQ(ScreenRect(face).left, FaceLeft + 90);
    EXPECT_EQ(null::Now(), start + 200);
}

// A face of the program's, ended by a timer of its own while it is being dragged.
TEST(NullFaceDrag, AFaceEndedByItsTimerDuringTheDragEndsTheDragAndIsNotTouchedAfter)
{
    auto face = std::make_unique<fCursorGaze>();
    face->Show();
    const std::uintptr_t handle = HandleOf(*face);
    int ticks = 0;
    std::unique_ptr<forms::Timer> ending;
    ending = std::make_unique<forms::Timer>(*face, 20, [&] {
        if (++ticks == 3) {
            ending.reset();  // a timer goes before its form
            face.reset();
        }
    });
    const std::uint64_t start = null::Now();
    null::Queue({.window = handle, .at = {75, 120}, .time = start, .dragSteps = {{{400, 400}, 1000}}});
    forms::DoEvents();
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(null::Inspect(handle)) << "the window is gone";
    EXPECT_EQ(null::Now(), start + 60) << "the drag ended with the face";
}

} // namespace
