// Dragging the window with the left button held.
#include "pointer_turn.h"
#include "support.h"

namespace {

using namespace x11test;

// ---- Dragging ----

// Starts a drag on every left press, as the face does, and counts timer ticks during it.
class DragForm : public forms::Form {
public:
    explicit DragForm(const forms::FormDefinition& definition) : Form(definition) {}
    int drags = 0;
    bool dragging = false;
    Clock::duration lasted{};

protected:
    void Form_MouseDown(std::int16_t button, std::int16_t, float, float) override
    {
        if (button != forms::LeftButton)
            return;
        const auto start = Clock::now();
        dragging = true;
        ReleaseCapture();
        SendMessageA(hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
        dragging = false;
        lasted = Clock::now() - start;
        ++drags;
    }
};

TEST(X11Drag, TheWindowFollowsThePointerUntilTheButtonIsUpWhileTimersTick)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(Server(), &event, &error, &major, &minor))
        GTEST_SKIP() << "no XTest on this server";
    const PointerTurn turn;
    const forms::FormDefinition d = Definition(60, 40, 900, 600);
    DragForm form(d);
    // Each step of the user's hand, taken by a timer while the drag runs.
    int step = 0, ticksWhileDragging = 0;
    forms::Timer hand(form, 20, [&] {
        if (!form.dragging)
            return;
        ++ticksWhileDragging;
        switch (++step) {
        case 2: XTestFakeMotionEvent(Server(), -1, 950, 630, CurrentTime); break;
        case 4: XTestFakeMotionEvent(Server(), -1, 990, 660, CurrentTime); break;
        case 6: XTestFakeButtonEvent(Server(), 1, False, CurrentTime); break;
        default: break;
        }
        XFlush(Server());  // the tests' own connection: the program's loop sends only its own
    });
    ShowAndPaint(form);
    XTestFakeMotionEvent(Server(), -1, 930, 620, CurrentTime);  // (30, 20) in the window
    XTestFakeButtonEvent(Server(), 1, True, CurrentTime);
    Settle();
    ASSERT_TRUE(PumpUntil([&] { return form.drags > 0; }, milliseconds(5000)));
    RECT r{};
    GetWindowRect(form.hWnd(), &r);
    EXPECT_EQ(r.left, 960);
    EXPECT_EQ(r.top, 640);
    EXPECT_GE(ticksWhileDragging, 6);
    EXPECT_EQ(form.drags, 1);

    // With the button up already, there is nothing to drag.
    const auto start = Clock::now();
    EXPECT_EQ(SendMessageA(form.hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0), 0);
    EXPECT_LT(Clock::now() - start, milliseconds(100));
    GetWindowRect(form.hWnd(), &r);
    EXPECT_EQ(r.left, 960);
}

// Drags on a left press, and ends itself when its timer says so: nothing of it is touched after.
class EndingDragForm : public forms::Form {
public:
    EndingDragForm(const forms::FormDefinition& definition, const std::function<void()>& onTick, bool& dragging)
        : Form(definition), timer(*this, 20, onTick), dragging_(dragging)
    {
    }
    forms::Timer timer;

protected:
    void Form_MouseDown(std::int16_t button, std::int16_t, float, float) override
    {
        if (button != forms::LeftButton)
            return;
        dragging_ = true;
        ReleaseCapture();
        SendMessageA(hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
    }

private:
    bool& dragging_;
};

TEST(X11Drag, AFormEndedByItsTimerDuringTheDragEndsTheDrag)
{
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(Server(), &event, &error, &major, &minor))
        GTEST_SKIP() << "no XTest on this server";
    const PointerTurn turn;
    const forms::FormDefinition d = Definition(60, 40, 700, 100);
    std::unique_ptr<EndingDragForm> form;
    bool dragging = false;
    int ticksWhileDragging = 0;
    const std::function<void()> onTick = [&] {
        if (dragging && ++ticksWhileDragging == 3)
            form.reset();
    };
    form = std::make_unique<EndingDragForm>(d, onTick, dragging);
    ShowAndPaint(*form);
    const Window id = IdOf(*form);
    XTestFakeMotionEvent(Server(), -1, 730, 120, CurrentTime);
    XTestFakeButtonEvent(Server(), 1, True, CurrentTime);
    Settle();
    const bool ended = PumpUntil([&] { return form == nullptr; }, milliseconds(5000));
    XTestFakeButtonEvent(Server(), 1, False, CurrentTime);
    Settle();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ticksWhileDragging, 3);
    XWindowAttributes attributes{};
    EXPECT_FALSE(XGetWindowAttributes(Server(), id, &attributes)) << "the X window is gone";
}

// A face's form: its timer follows the pointer every 70 ms, so that the next tick's question is
// asked ahead, and a left press drags it. While the drag lasts only its ticks run: the test's
// hand acts in them.
struct Hand {
    std::function<void()> step;
    bool dragging = false;
    int drags = 0;
};

class FollowingDragForm : public forms::Form {
public:
    FollowingDragForm(const forms::FormDefinition& definition, Hand& hand)
        : Form(definition), follow_(*this, 70, [this] { Follow(); }), hand_(hand)
    {
    }

protected:
    void Form_MouseDown(std::int16_t button, std::int16_t, float, float) override
    {
        if (button != forms::LeftButton)
            return;
        Hand& hand = hand_;  // the form may be gone when the drag returns
        hand.dragging = true;
        ReleaseCapture();
        SendMessageA(hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
        hand.dragging = false;
        ++hand.drags;
    }

private:
    void Follow()
    {
        POINT pointer{};
        RECT place{};
        GetCursorPos(&pointer);
        GetWindowRect(hWnd(), &place);
        if (hand_.dragging && hand_.step)
            hand_.step();
    }

    forms::Timer follow_;
    Hand& hand_;
};

bool HasXTest()
{
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(Server(), &event, &error, &major, &minor);
}

void Button(bool down)
{
    XTestFakeButtonEvent(Server(), 1, down ? True : False, CurrentTime);
    XFlush(Server());  // the tests' own connection: the program's loop sends only its own
}

unsigned long DragPasses()
{
    return forms::x11::State().dragPasses;
}

// Passes of the drag's loop a second while the hand is still: a rest wakes about twice a second,
// where the form's ticks would be 14 and a loop that spins makes hundreds of thousands.
constexpr double MostPassesASecond = 10;

TEST(X11Drag, HeldStillAfterAQuickMoveTheDragSleepsAsARestDoes)
{
    if (!HasXTest())
        GTEST_SKIP() << "no XTest on this server";
    const PointerTurn turn;
    Hand hand;
    const forms::FormDefinition d = Definition(60, 40, 900, 600);
    FollowingDragForm form(d, hand);
    ShowAndPaint(form);
    PumpUntil([] { return false; }, milliseconds(300));  // ticking, with questions asked ahead
    XTestFakeMotionEvent(Server(), -1, 930, 620, CurrentTime);
    Button(true);
    const auto began = Clock::now();
    int x = 930;
    std::optional<Clock::time_point> stillSince;
    unsigned long passesBefore = 0;
    double passesASecond = -1;
    hand.step = [&] {
        const auto now = Clock::now();
        if (now - began < milliseconds(500)) {
            // A quick move: motions 2 ms apart, as a hand makes them.
            for (int i = 0; i < 20; ++i) {
                XTestFakeMotionEvent(Server(), -1, ++x, 620, CurrentTime);
                XFlush(Server());
                std::this_thread::sleep_for(milliseconds(2));
            }
        } else if (!stillSince) {
            stillSince = now;
            passesBefore = DragPasses();
        } else if (now - *stillSince >= milliseconds(500) || now - began > milliseconds(5000)) {
            const double seconds = std::chrono::duration<double>(now - *stillSince).count();
            passesASecond = static_cast<double>(DragPasses() - passesBefore) / seconds;
            Button(false);
        }
    };
    Settle();
    ASSERT_TRUE(PumpUntil([&] { return hand.drags > 0; }, milliseconds(8000)));
    EXPECT_EQ(hand.drags, 1);
    ASSERT_GE(passesASecond, 0) << "the hand never held still";
    EXPECT_LE(passesASecond, MostPassesASecond);
    RECT r{};
    GetWindowRect(form.hWnd(), &r);
    EXPECT_EQ(r.left, 900 + (x - 930)) << "the window followed the quick move";
}

// Core X tells nobody that the server has ended a grab, as it does when the grab's window is
// unmapped: the release goes elsewhere, and the drag must end of itself.
TEST(X11Drag, TheFaceUnmappedAndMappedAgainEndsTheDragWithTheButtonStillDown)
{
    if (!HasXTest())
        GTEST_SKIP() << "no XTest on this server";
    const PointerTurn turn;
    Hand hand;
    const forms::FormDefinition d = Definition(60, 40, 700, 300);
    auto form = std::make_unique<FollowingDragForm>(d, hand);
    ShowAndPaint(*form);
    const Window id = IdOf(*form);
    XTestFakeMotionEvent(Server(), -1, 730, 320, CurrentTime);
    Button(true);
    int ticks = 0;
    std::optional<Clock::time_point> remapped;
    bool released = false;
    hand.step = [&] {
        ++ticks;
        if (ticks == 1) {
            XTestFakeMotionEvent(Server(), -1, 760, 340, CurrentTime);
            XFlush(Server());
        } else if (ticks == 2) {
            XUnmapWindow(Server(), id);
            XMapWindow(Server(), id);
            XSync(Server(), False);
            remapped = Clock::now();
        } else if (remapped && Clock::now() - *remapped > milliseconds(3000)) {
            // Stuck: the release lets a drag end that only waits for it, closing one that does not.
            if (!released)
                Button(false), released = true;
            else
                form.reset();
        }
    };
    Settle();
    const bool ended = PumpUntil([&] { return hand.drags > 0; }, milliseconds(10000));
    if (!released)
        Button(false);
    Settle();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(remapped.has_value());
    EXPECT_FALSE(released) << "the drag went on after the grab was lost";
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(Viewable(id));
    // Back at rest: the pointer moves no more window.
    RECT before{}, after{};
    GetWindowRect(form->hWnd(), &before);
    XTestFakeMotionEvent(Server(), -1, 800, 400, CurrentTime);
    Settle();
    forms::DoEvents();
    GetWindowRect(form->hWnd(), &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

} // namespace
