// The face's tick as the X server sees it: what it costs while nothing moves, and that the
// picture is right all the same.
#include "face_maker.h"
#include "pointer_turn.h"
#include "support.h"

namespace {

using namespace x11test;

constexpr forms::Color Mark = 0x0000FF;  // red, which the face never draws
constexpr int Width = 150, Height = 225;
constexpr int FaceLeft = 500, FaceTop = 400;
constexpr int LeftEyeY = FaceTop + 94;

void PumpFor(milliseconds time)
{
    const auto end = Clock::now() + time;
    while (Clock::now() < end) {
        forms::DoEvents();
        std::this_thread::sleep_for(milliseconds(2));
    }
}

void MovePointer(int x, int y)
{
    XTestFakeMotionEvent(Server(), -1, x, y, CurrentTime);
    Settle();
}

forms::Color ScreenPixel(forms::Form& form, int x, int y)
{
    Settle();
    XImage* image = XGetImage(Server(), IdOf(form), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return NoColor;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const auto channel = [&](unsigned long mask) {
        return static_cast<forms::Color>((pixel & mask) >> std::countr_zero(mask)) & 0xFFu;
    };
    const forms::Color color = channel(image->red_mask) | channel(image->green_mask) << 8 | channel(image->blue_mask) << 16;
    XDestroyImage(image);
    return color;
}

// Whether the window has been exposed since this was last asked.
bool Exposed(Window window)
{
    XSync(Server(), False);
    bool exposed = false;
    XEvent event;
    while (XCheckTypedWindowEvent(Server(), window, Expose, &event))
        exposed = true;
    return exposed;
}

class X11Tick : public ::testing::Test {
protected:
    void SetUp() override
    {
        face.SetLeft(FaceLeft * Twips);
        face.SetTop(FaceTop * Twips);
        MovePointer(0, LeftEyeY);  // far left, on the left eye's row
        ShowAndPaint(face);
        PumpFor(milliseconds(300));
        ASSERT_EQ(ScreenPixel(face, 45, 94), 0u) << "the pupil, shifted 3 pixels to the left";
    }

    const PointerTurn turn;
    std::unique_ptr<forms::Form> made = MakeFace();
    forms::Form& face = *made;
};

TEST_F(X11Tick, WhileNothingMovesTheTicksSendNothingAndThePictureStaysAsItWas)
{
    const std::vector<forms::Color> shown = OnScreen(face, Width, Height);
    // Another test's window that comes and goes over the face exposes it, and the next tick then
    // rightly draws again: such a round is tried again.
    XSelectInput(Server(), IdOf(face), ExposureMask);
    for (int round = 1;; ++round) {
        // A mark on the pupil behind the program's back: a tick that drew would cover it.
        XGCValues values{};
        values.foreground = 0xFF0000;  // red in the server's 24-bit TrueColor
        const GC gc = XCreateGC(Server(), IdOf(face), GCForeground, &values);
        XFillRectangle(Server(), IdOf(face), gc, 45, 94, 1, 1);
        XFreeGC(Server(), gc);
        Settle();
        Exposed(IdOf(face));
        const std::uint64_t requests = ProgramRequestsOf([] { PumpFor(milliseconds(350)); });  // five ticks
        const forms::Color marked = ScreenPixel(face, 45, 94);
        if (Exposed(IdOf(face)) && round < 3)
            continue;
        EXPECT_LE(requests, 1u) << "at most the question asked every half second";
        EXPECT_EQ(marked, Mark);
        break;
    }

    // Expose paints the picture again, and the next tick the eyes on it.
    XClearArea(Server(), IdOf(face), 0, 0, 0, 0, True);
    Settle();
    PumpFor(milliseconds(150));
    const std::vector<forms::Color> again = OnScreen(face, Width, Height);
    ASSERT_EQ(again.size(), shown.size());
    const auto differs = std::mismatch(shown.begin(), shown.end(), again.begin());
    EXPECT_TRUE(differs.first == shown.end()) << "first at " << (differs.first - shown.begin()) % Width << ","
                                              << (differs.first - shown.begin()) / Width;
}

TEST_F(X11Tick, APointerMovedThroughXTestTurnsTheEyesWithinATick)
{
    MovePointer(1279, LeftEyeY);  // far right
    const auto moved = Clock::now();
    while (ScreenPixel(face, 51, 94) != 0u && Clock::now() - moved < milliseconds(1000)) {
        forms::DoEvents();
        std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_LE(Clock::now() - moved, milliseconds(70 + 30));
    EXPECT_EQ(ScreenPixel(face, 51, 94), 0u) << "the pupil, shifted 3 pixels to the right";
    EXPECT_EQ(ScreenPixel(face, 45, 94), 0xFFF8F8u) << "the white where the pupil was";
}

TEST_F(X11Tick, TheFaceTicksThroughTheLoopWithoutAllocating)
{
    const int before = allocations;
    PumpFor(milliseconds(300));
    MovePointer(1279, LeftEyeY);
    PumpFor(milliseconds(300));
    EXPECT_EQ(allocations, before);
    EXPECT_EQ(ScreenPixel(face, 51, 94), 0u) << "it has ticked";
}

TEST(X11FaceMemory, TheFaceKeepsNoCopyOfItsPixels)
{
    const PointerTurn turn;
    largestAllocation = 0;
    const std::unique_ptr<forms::Form> face = MakeFace();
    face->SetLeft(FaceLeft * Twips);
    face->SetTop(FaceTop * Twips);
    ShowAndPaint(*face);  // cut to the picture, which the trimmer reads where the program holds it
    PumpFor(milliseconds(150));
    EXPECT_LT(largestAllocation, std::size_t{Width} * Height * sizeof(forms::Color));
}

} // namespace
