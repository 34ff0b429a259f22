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

} // namespace
