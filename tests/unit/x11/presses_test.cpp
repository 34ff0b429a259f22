// Presses as the server reports them, and the window closed by the user.
#include "support.h"

namespace {

using namespace x11test;

// ---- Presses ----

struct Click {
    unsigned button;
    Time time;
    int x, y;  // in the window; the window sits at the root's (300, 500)
    unsigned state = 0;
};

// A press as the server would report it, sent to the window and dispatched.
void Deliver(forms::Form& form, const std::vector<Click>& clicks)
{
    for (const Click& click : clicks) {
        XEvent event{};
        event.xbutton.type = ButtonPress;
        event.xbutton.window = IdOf(form);
        event.xbutton.root = DefaultRootWindow(Server());
        event.xbutton.time = click.time;
        event.xbutton.x = click.x;
        event.xbutton.y = click.y;
        event.xbutton.x_root = click.x + 300;
        event.xbutton.y_root = click.y + 500;
        event.xbutton.state = click.state;
        event.xbutton.button = click.button;
        event.xbutton.same_screen = True;
        XSendEvent(Server(), IdOf(form), False, ButtonPressMask, &event);
    }
    Settle();
    forms::DoEvents();
}

TEST(X11Presses, TwoLeftPressesCloseInTimeAndPlaceAreADoubleClick)
{
    const struct {
        const char* what;
        std::vector<Click> clicks;
        std::vector<std::string> events;
    } cases[] = {
        {"100 ms apart", {{Button1, 1000, 5, 5}, {Button1, 1100, 5, 5}}, {"down", "double"}},
        {"400 ms apart, 4 pixels off", {{Button1, 1000, 5, 5}, {Button1, 1400, 9, 1}}, {"down", "double"}},
        {"600 ms apart", {{Button1, 1000, 5, 5}, {Button1, 1600, 5, 5}}, {"down", "down"}},
        {"far apart", {{Button1, 1000, 5, 5}, {Button1, 1100, 15, 5}}, {"down", "down"}},
        {"a third press starts over", {{Button1, 1000, 5, 5}, {Button1, 1100, 5, 5}, {Button1, 1200, 5, 5}},
         {"down", "double", "down"}},
        {"another button between", {{Button1, 1000, 5, 5}, {Button3, 1050, 5, 5}, {Button1, 1100, 5, 5}},
         {"down", "down", "down"}},
        {"across the wrap of the server's clock", {{Button1, 0xFFFFFFC0, 5, 5}, {Button1, 0x20, 5, 5}},
         {"down", "double"}},
        {"the later press first", {{Button1, 1100, 5, 5}, {Button1, 1000, 5, 5}}, {"down", "down"}},
        {"the wheel is no press", {{Button4, 1000, 5, 5}, {Button5, 1010, 5, 5}}, {}},
    };
    for (const auto& c : cases) {
        const forms::FormDefinition d = Definition(20, 20, 300, 500);
        EventForm form(d);
        Deliver(form, c.clicks);
        EXPECT_EQ(form.events, c.events) << c.what;
    }
}

// Shift, Control and Alt are shared with every system; what X adds to the state is no key.
TEST(X11Presses, CapsLockAndTheButtonsHeldAreNoShift)
{
    forms::FormDefinition d = Definition(20, 20, 300, 500);
    d.ScaleMode = forms::ScaleTwips;
    EventForm form(d);
    Deliver(form, {{Button2, 3000, 6, 7, Mod1Mask | LockMask},
                   {Button1, 4000, 8, 9, x11test::XShiftMask | ControlMask | Mod1Mask | Button1Mask},
                   {Button3, 5000, 1, 2, LockMask | Button3Mask | Button1Mask}});
    EXPECT_EQ(form.presses, (std::vector<Pressed>{{4, 4, 6 * Twips, 7 * Twips},
                                                {1, 7, 8 * Twips, 9 * Twips},
                                                {2, 0, 1 * Twips, 2 * Twips}}));
}

// Ends itself on a press, as a program unloading its form from a handler does.
class EndingForm : public forms::Form {
public:
    EndingForm(const forms::FormDefinition& definition, const std::function<void()>& onPress)
        : Form(definition), onPress_(onPress)
    {
    }

protected:
    void Form_MouseDown(std::int16_t, std::int16_t, float, float) override { onPress_(); }

private:
    const std::function<void()>& onPress_;
};

TEST(X11Presses, AHandlerThatEndsItsOwnFormLeavesWhatIsQueuedForItHarmless)
{
    const forms::FormDefinition d = Definition(20, 20, 300, 500);
    std::unique_ptr<EndingForm> form;
    int presses = 0;
    const std::function<void()> onPress = [&] {
        ++presses;
        form.reset();
    };
    form = std::make_unique<EndingForm>(d, onPress);
    const Window id = IdOf(*form);
    // An Expose behind the presses, for the window that the first press ends.
    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.window = id;
    expose.xexpose.width = 20;
    expose.xexpose.height = 20;
    Deliver(*form, {{Button1, 1000, 2, 3}, {Button3, 1100, 2, 3}});
    XSendEvent(Server(), id, False, ExposureMask, &expose);
    Settle();
    forms::DoEvents();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(form, nullptr);
    XWindowAttributes attributes{};
    Settle();
    EXPECT_FALSE(XGetWindowAttributes(Server(), id, &attributes)) << "the X window is gone";
}

TEST(X11Close, ClosedByTheUserTheXWindowGoesAndTheFormsNextWindowIsAnother)
{
    const forms::FormDefinition d = Definition(5, 4);
    EventForm form(d);
    const HWND first = form.hWnd();
    const Window id = IdOf(form);
    const std::size_t windows = forms::x11::State().windows.size();
    CloseAsTheUserDoes(form);
    EXPECT_EQ(forms::x11::State().windows.size(), windows - 1);
    XWindowAttributes attributes{};
    Settle();
    EXPECT_FALSE(XGetWindowAttributes(Server(), id, &attributes)) << "the X window is gone";
    EXPECT_EQ(RegionKind(first), ERROR);

    form.hWnd();
    EXPECT_EQ(form.loads, 2);
    EXPECT_NE(IdOf(form), id);
}

} // namespace
