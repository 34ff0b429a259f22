// A server that goes away under the program, during a drag and while a question asked ahead is
// held: the program says so in one line and ends with status 1. The second connection dying
// alone: the ticks go on, asking at the tick. The server's going is the test's own Xvfb killed,
// so those cases run in a process of their own that connects to it.
#include "forms/platform/events.h"
#include "pointer_turn.h"
#include "support.h"

#include <csignal>

namespace {

using namespace x11test;

// Set by the test for the process it starts: the display's name and its server's process.
constexpr char ServerVariable[] = "FORMS_X11_LOST_CONNECTION_SERVER";
constexpr char Lost[] = "lost the connection to the X display";

// The test's own server, started once and named to the process of the case.
class OwnServer {
public:
    OwnServer()
    {
        if (const char* given = std::getenv(ServerVariable)) {
            const std::string text = given;
            const std::size_t space = text.find(' ');
            name_ = text.substr(0, space);
            pid_ = static_cast<pid_t>(std::stol(text.substr(space + 1)));
            return;
        }
        name_ = StartOwnServer(pid_, {"-screen", "0", "1024x768x24"});
        started_ = !name_.empty();
        if (started_)
            setenv(ServerVariable, (name_ + " " + std::to_string(pid_)).c_str(), 1);
    }
    ~OwnServer()
    {
        if (!started_)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        unsetenv(ServerVariable);
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    const std::string& Name() const noexcept { return name_; }
    pid_t Pid() const noexcept { return pid_; }

private:
    std::string name_;
    pid_t pid_ = 0;
    bool started_ = false;
};

// Dragged on a left press; its ticks run the test's step while the drag lasts.
class DraggedForm : public forms::Form {
public:
    DraggedForm(const forms::FormDefinition& definition, std::function<void()> step)
        : Form(definition), tick_(*this, 20, [this] { if (dragging_) step_(); }), step_(std::move(step))
    {
    }

protected:
    void Form_MouseDown(std::int16_t button, std::int16_t, float, float) override
    {
        if (button != forms::LeftButton)
            return;
        dragging_ = true;
        ReleaseCapture();
        SendMessageA(hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
        dragging_ = false;
    }

private:
    forms::Timer tick_;
    std::function<void()> step_;
    bool dragging_ = false;
};

// Follows the pointer each tick, as the face does: the next tick's question is asked ahead.
class Follower : public forms::Form {
public:
    explicit Follower(const forms::FormDefinition& definition)
        : Form(definition), follow_(*this, 25, [this] {
              GetCursorPos(&pointer);
              ++ticks;
          })
    {
    }
    POINT pointer{};
    int ticks = 0;

private:
    forms::Timer follow_;
};

// The program's own loop, its waits included, until the form has ticked once more; the loop's
// passes it took.
int RunUntilTick(const Follower& form)
{
    const int ticks = form.ticks;
    const auto end = Clock::now() + milliseconds(1000);
    int passes = 0;
    while (form.ticks == ticks && Clock::now() < end) {
        ++passes;
        forms::platform::DispatchPending();
        if (form.ticks == ticks)
            forms::platform::WaitForWork();
    }
    return passes;
}

// The pointer moved, then the loop run until the form's next tick.
int MoveAndTick(const Follower& form, int x, int y)
{
    XTestFakeMotionEvent(Server(), -1, x, y, CurrentTime);
    XSync(Server(), False);
    return RunUntilTick(form);
}

// What the process of a case returns when the program outlived its server.
constexpr int Outlived = 3;

int DragWhileTheServerGoes(pid_t server)
{
    const forms::FormDefinition d = Definition(60, 40, 200, 200);
    int ticks = 0;
    DraggedForm form(d, [&] {
        if (++ticks == 3)
            kill(server, SIGKILL);  // nothing of Xlib's is touched after
    });
    ShowAndPaint(form);
    XTestFakeMotionEvent(Server(), -1, 220, 220, CurrentTime);
    XTestFakeButtonEvent(Server(), 1, True, CurrentTime);
    XSync(Server(), False);
    PumpUntil([] { return false; }, milliseconds(5000));
    return Outlived;
}

int HoldAQuestionWhileTheServerGoes(pid_t server)
{
    const forms::FormDefinition d = Definition(12, 10, 300, 200);
    Follower form(d);
    ShowAndPaint(form);
    // A pointer that moves keeps the ticks from resting: each asks its next question ahead.
    for (int i = 0; i < 3; ++i)
        MoveAndTick(form, 300 + 7 * i, 250);
    forms::platform::DispatchPending();
    forms::platform::Flush();
    if (!forms::x11::State().ahead.awaiting) {
        std::fprintf(stderr, "no question held\n");
        return 4;
    }
    kill(server, SIGKILL);
    for (int i = 0; i < 20; ++i)
        RunUntilTick(form);
    return Outlived;
}

struct GoneCase {
    const char* what;
    int (*run)(pid_t server);
};

class X11ServerGone : public ::testing::TestWithParam<GoneCase> {};

TEST_P(X11ServerGone, TheProgramSaysItLostTheDisplayAndEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const OwnServer server;
    if (server.Name().empty())
        GTEST_SKIP() << "no Xvfb started";
    EXPECT_EXIT(
        {
            setenv("DISPLAY", server.Name().c_str(), 1);
            std::_Exit(GetParam().run(server.Pid()));
        },
        testing::ExitedWithCode(1), std::string(Lost) + " " + server.Name())
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(While, X11ServerGone,
    ::testing::Values(GoneCase{"dragging", &DragWhileTheServerGoes},
                      GoneCase{"a question held", &HoldAQuestionWhileTheServerGoes}),
    testcases::NameFromWhat());

// Killed by another client, the second connection takes the held question with it; the program
// notices, asks at each tick from then on, and neither ends nor spins.
TEST(X11SecondConnection, KilledAloneItLeavesTheTicksAskingAtTheTick)
{
    const PointerTurn turn;
    forms::x11::Backend& b = forms::x11::State();
    XTestFakeMotionEvent(Server(), -1, 500, 400, CurrentTime);
    XSync(Server(), False);
    const forms::FormDefinition d = Definition(12, 10, 300, 200);
    Follower form(d);
    ShowAndPaint(form);
    // Until the pointer rests with the next tick's question held: a tick or two, half a second
    // apart once resting.
    for (int i = 0; i < 3 && !(b.ahead.awaiting && b.listening); ++i)
        RunUntilTick(form);
    if (!b.ahead.connection)
        GTEST_SKIP() << "this server cannot hold a question";
    // The second connection owns nothing that another client could name: a pixmap of its own.
    xcb_connection_t* second = b.ahead.connection.get();
    const xcb_pixmap_t pixmap = xcb_generate_id(second);
    ASSERT_EQ(nullptr, xcb_request_check(second, xcb_create_pixmap_checked(second, 1, pixmap,
                                                                            forms::x11::Root(), 1, 1)));
    XKillClient(Server(), pixmap);
    XSync(Server(), False);
    int passes = 0;
    constexpr int Ticks = 10;
    for (int i = 0; i < Ticks; ++i) {
        passes += MoveAndTick(form, 500 + 7 * i, 400);
        EXPECT_EQ(form.pointer.x, 500 + 7 * i) << "tick " << i;
    }
    EXPECT_EQ(b.ahead.connection, nullptr);
    EXPECT_TRUE(b.ahead.unavailable);
    EXPECT_EQ(xcb_connection_has_error(forms::x11::Connection()), 0);
    EXPECT_LE(passes, 3 * Ticks) << "the loop spins";
    // Later tests find a second connection to open again.
    b.ahead.unavailable = false;
}

} // namespace
