// The pointer pushed by the compositor's shell over the session bus, against a bus of the test's
// own and a stand-in for KWin or GNOME Shell (fake_compositor.py): the script loaded, started
// and unloaded, a stale one replaced; pushed positions reaching the program's pointer, mapped;
// pushes from anyone else, and nonsense, ignored; a bus or compositor that goes away falls back
// to XWayland's pointer.
#include "support.h"
#include "temp_folder.h"

#include "forms/x11/backend.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace x11 = forms::x11;

constexpr char ScriptName[] = "glimmerkin-pointer";

// A line a child writes on the pipe, within a few seconds; empty when none comes.
std::string LineFrom(int fd)
{
    std::string line;
    pollfd readable{fd, POLLIN, 0};
    char c = 0;
    while (poll(&readable, 1, 10000) > 0 && read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return c == '\n' ? line : std::string();
}

// Starts `argv` with `env` added, its fd 3 (or, with `stdoutToPipe`, its stdout) a pipe whose
// first line is returned; the rest of its output goes nowhere.
pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& env, bool stdoutToPipe,
            std::string* line)
{
    int ends[2] = {-1, -1};
    if (line && pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (line)
        posix_spawn_file_actions_adddup2(&actions, ends[1], stdoutToPipe ? 1 : 3);
    if (!line || !stdoutToPipe)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        const std::string variable = *v;
        const std::string name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; }))
            variables.push_back(variable);
    }
    variables.insert(variables.end(), env.begin(), env.end());
    std::vector<char*> envp, args;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (line) {
        close(ends[1]);
        *line = pid > 0 ? LineFrom(ends[0]) : std::string();
        close(ends[0]);
    }
    return pid;
}

void Stop(pid_t& pid, int signal = SIGKILL)
{
    if (pid <= 0)
        return;
    kill(pid, signal);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// A session bus of the test's own, with a configuration of its own.
class PrivateBus {
public:
    PrivateBus()
    {
        const std::string dir = forms::ToAnsi(folder_.Path());
        WriteFileBytes(folder_.File(L"bus.conf"),
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:path=" + dir + "bus</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n");
        pid_ = Spawn({"dbus-daemon", "--config-file=" + dir + "bus.conf", "--nofork", "--print-address=3"}, {},
                     false, &address_);
    }
    ~PrivateBus() { Stop(pid_, SIGTERM); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& Address() const { return address_; }
    std::string Variable() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }
    void End() { Stop(pid_, SIGTERM); }

private:
    TempFolder folder_;
    pid_t pid_ = -1;
    std::string address_;
};

// The stand-in for the desktop's shell, on the bus.
class FakeCompositor {
public:
    FakeCompositor(const PrivateBus& bus, std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"/usr/bin/python3", GLIMMERKIN_FAKE_COMPOSITOR});
        std::string ready;
        pid_ = Spawn(arguments, {bus.Variable()}, true, &ready);
        ready_ = ready == "ready";
    }
    ~FakeCompositor() { Stop(pid_); }
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

    bool Ready() const { return ready_; }
    void Wait() { waitpid(std::exchange(pid_, -1), nullptr, 0); }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The test's own connection: another client than the compositor.
struct Client {
    explicit Client(const std::string& address)
    {
        if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
            sd_bus_start(bus) < 0)
            bus = sd_bus_flush_close_unref(bus);
    }
    ~Client() { sd_bus_flush_close_unref(bus); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The fake's list of strings, asked while nothing of the program's need answer.
    std::vector<std::string> Strings(const char* compositor, const char* member)
    {
        sd_bus_error error{nullptr, nullptr, 0};
        sd_bus_message* reply = nullptr;
        std::vector<std::string> out;
        if (sd_bus_call_method(bus, compositor, "/Test", "net.tarvell.Test", member, &error, &reply, "") >= 0) {
            char** strings = nullptr;
            if (sd_bus_message_read_strv(reply, &strings) >= 0 && strings)
                for (char** s = strings; *s; ++s) {
                    out.emplace_back(*s);
                    free(*s);
                }
            free(strings);
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return out;
    }

    sd_bus* bus = nullptr;
};

// What an asynchronous call came back with.
struct Outcome {
    bool done = false;
    std::string answer;  // the error's name, or the string the fake answered
};

int Answered(sd_bus_message* m, void* data, sd_bus_error*)
{
    auto& outcome = *static_cast<Outcome*>(data);
    outcome.done = true;
    if (const sd_bus_error* e = sd_bus_message_get_error(m))
        outcome.answer = e->name;
    else if (const char* s = nullptr; sd_bus_message_read(m, "s", &s) >= 0 && s)
        outcome.answer = s;
    return 0;
}

// Runs the program's side of the bus and the client's until the call has come back, as the
// program's loop would while it waits.
std::string Await(Client& client, Outcome& outcome)
{
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!outcome.done && std::chrono::steady_clock::now() < end) {
        x11::HearCompositor();
        while (sd_bus_process(client.bus, nullptr) > 0) {
        }
        if (outcome.done)
            break;
        const auto& link = x11::State().compositor;
        pollfd fds[2] = {{link.pointer ? link.pointer->Descriptor() : -1, POLLIN, 0},
                         {sd_bus_get_fd(client.bus), POLLIN, 0}};
        poll(fds, 2, 20);
    }
    return outcome.done ? outcome.answer : "no answer";
}

// The fake's compositor pushes a position from its own connection: "ok" or the program's error.
std::string Push(Client& client, const char* compositor, std::array<std::int32_t, 6> v)
{
    Outcome outcome;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_method_async(client.bus, &slot, compositor, "/Test", "net.tarvell.Test", "Push", &Answered,
                                 &outcome, "iiiiii", v[0], v[1], v[2], v[3], v[4], v[5]) < 0)
        return "not sent";
    const std::string answer = Await(client, outcome);
    sd_bus_slot_unref(slot);
    return answer;
}

// The server's primary monitor, in root coordinates.
forms::Rect PrimaryOnServer()
{
    for (const forms::platform::Monitor& m : forms::platform::Monitors())
        if (m.primary) {
            const forms::Point a = x11::Mapping().ToServer(forms::Point{m.area.left, m.area.top});
            const forms::Point b = x11::Mapping().ToServer(forms::Point{m.area.right, m.area.bottom});
            return forms::Rect{a.x, a.y, b.x, b.y};
        }
    return {};
}

forms::Point InProgram(forms::Point server)
{
    return x11::Mapping().ToProgram(server);
}

// In a Wayland session on the test's own bus; back to an X11 session afterwards, as every other
// test of this binary runs.
class CompositorPointer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus_.Address().empty()) << "no dbus-daemon started";
        const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        saved_ = before ? std::optional<std::string>(before) : std::nullopt;
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_.Address().c_str(), 1);
        client_ = std::make_unique<Client>(bus_.Address());
        ASSERT_TRUE(client_->bus);
    }
    void TearDown() override
    {
        x11::EndCompositorPointer();
        x11::StartCompositorPointer(false);
        if (saved_)
            setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    // Starts the link as the first look at the pointer would; what it said on stderr.
    std::string Start()
    {
        testing::internal::CaptureStderr();
        x11::StartCompositorPointer(true);
        return testing::internal::GetCapturedStderr();
    }

    PrivateBus bus_;
    std::unique_ptr<Client> client_;
    std::optional<std::string> saved_;
};

TEST_F(CompositorPointer, TheScriptIsLoadedStartedAndUnloadedAtTheEnd)
{
    FakeCompositor kwin(bus_, {"kwin"});
    ASSERT_TRUE(kwin.Ready());
    // Nothing is missing: nothing is said.
    EXPECT_EQ(Start(), "");
    ASSERT_TRUE(x11::State().compositor.pointer);
    const std::vector<std::string> calls = client_->Strings("org.kde.KWin", "Calls");
    ASSERT_EQ(calls.size(), 3u);
    // A stale script of a copy killed outright goes first, then the program's own.
    EXPECT_EQ(calls[0], std::string("unload ") + ScriptName);
    EXPECT_EQ(calls[1], "load " + std::string(GLIMMERKIN_SCRIPT_BESIDE_TESTS) + " " + ScriptName);
    EXPECT_EQ(calls[2], "start");
    EXPECT_EQ(client_->Strings("org.kde.KWin", "Loaded"), std::vector<std::string>{ScriptName});
    x11::EndCompositorPointer();
    EXPECT_TRUE(client_->Strings("org.kde.KWin", "Loaded").empty());
}

TEST_F(CompositorPointer, PushedPositionsAreThePointerMappedFromTheCompositorsCoordinates)
{
    FakeCompositor kwin(bus_, {"kwin"});
    ASSERT_TRUE(kwin.Ready());
    Start();
    const forms::Rect primary = PrimaryOnServer();
    const std::int32_t w = primary.right - primary.left, h = primary.bottom - primary.top;
    ASSERT_GT(w, 100);
    const struct {
        const char* what;
        std::array<std::int32_t, 6> pushed;
        forms::Point server;
    } cases[] = {
        {"the same coordinates", {primary.left + 40, primary.top + 30, primary.left, primary.top, w, h},
         {primary.left + 40, primary.top + 30}},
        // X programs scaled by the compositor see a monitor of half its logical size.
        {"a monitor twice as large as the server's", {primary.left * 2 + 80, primary.top * 2 + 60, primary.left * 2,
                                                       primary.top * 2, w * 2, h * 2},
         {primary.left + 40, primary.top + 30}},
        {"its far corner", {primary.left + w - 1, primary.top + h - 1, primary.left, primary.top, w, h},
         {primary.right - 1, primary.bottom - 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Push(*client_, "org.kde.KWin", c.pushed), "ok") << c.what;
        EXPECT_EQ(forms::platform::PointerPosition(), InProgram(c.server)) << c.what;
    }
}

TEST_F(CompositorPointer, APushEndsATimersRestAsARawMotionDoes)
{
    FakeCompositor kwin(bus_, {"kwin"});
    ASSERT_TRUE(kwin.Ready());
    Start();
    const std::uint64_t changes = x11::State().timers.Changes();
    EXPECT_EQ(Push(*client_, "org.kde.KWin", {10, 10, 0, 0, 0, 0}), "ok");
    EXPECT_GT(x11::State().timers.Changes(), changes);
}

TEST_F(CompositorPointer, OnlyTheCompositorIsHeardAndOnlyPlausiblePositions)
{
    FakeCompositor kwin(bus_, {"kwin"});
    ASSERT_TRUE(kwin.Ready());
    Start();
    const forms::Rect primary = PrimaryOnServer();
    ASSERT_EQ(Push(*client_, "org.kde.KWin", {primary.left + 7, primary.top + 9, 0, 0, 0, 0}), "ok");
    const forms::Point known = InProgram({primary.left + 7, primary.top + 9});

    // Another client calls the program's object as the script does.
    Outcome outcome;
    sd_bus_slot* slot = nullptr;
    ASSERT_GE(sd_bus_call_method_async(client_->bus, &slot, "net.tarvell.Glimmerkin", "/net/tarvell/Glimmerkin",
                                       "net.tarvell.Glimmerkin.Pointer", "Moved", &Answered, &outcome, "iiiiii", 300,
                                       300, 0, 0, 0, 0),
              0);
    EXPECT_EQ(Await(*client_, outcome), "org.freedesktop.DBus.Error.AccessDenied");
    sd_bus_slot_unref(slot);
    EXPECT_EQ(forms::platform::PointerPosition(), known);

    const struct {
        const char* what;
        std::array<std::int32_t, 6> pushed;
    } nonsense[] = {
        {"beyond any screen", {1 << 20, 5, 0, 0, 0, 0}},
        {"a monitor of no width", {5, 5, 0, 0, 0, 10}},
        {"a monitor of negative height", {5, 5, 0, 0, 10, -10}},
        {"a monitor beyond any screen", {5, 5, 0, 0, 1 << 30, 10}},
    };
    for (const auto& c : nonsense) {
        EXPECT_EQ(Push(*client_, "org.kde.KWin", c.pushed), "org.freedesktop.DBus.Error.InvalidArgs") << c.what;
        EXPECT_EQ(forms::platform::PointerPosition(), known) << c.what;
    }
    EXPECT_TRUE(x11::State().compositor.pointer);
}

// Where the pushed position is gone, the pointer is XWayland's again: the server's.
void ExpectServersPointer()
{
    EXPECT_FALSE(x11::State().compositor.pointer);
    const auto reply = x11::Answer<xcb_query_pointer_reply_t>(
        x11::Connection(), xcb_query_pointer(x11::Connection(), x11::Root()));
    ASSERT_TRUE(reply);
    EXPECT_EQ(forms::platform::PointerPosition(), InProgram({reply->root_x, reply->root_y}));
}

TEST_F(CompositorPointer, ACompositorOrBusThatGoesAwayLeavesXWaylandsPointerWithOneLine)
{
    for (const bool wholeBus : {false, true}) {
        SCOPED_TRACE(wholeBus ? "the bus ends" : "the compositor ends");
        FakeCompositor kwin(bus_, {"kwin"});
        ASSERT_TRUE(kwin.Ready());
        Start();
        const forms::Rect primary = PrimaryOnServer();
        // Far from where the server's pointer can be, so that a fall back shows.
        ASSERT_EQ(Push(*client_, "org.kde.KWin", {primary.right - 3, primary.bottom - 2, 0, 0, 0, 0}), "ok");
        testing::internal::CaptureStderr();
        if (wholeBus) {
            bus_.End();
        } else {
            client_->Strings("org.kde.KWin", "Quit");
            kwin.Wait();
        }
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (x11::State().compositor.pointer && std::chrono::steady_clock::now() < end) {
            pollfd bus{x11::State().compositor.pointer->Descriptor(), POLLIN, 0};
            poll(&bus, 1, 50);
            x11::HearCompositor();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("the eyes follow the pointer over X windows only"), std::string::npos) << said;
        ExpectServersPointer();
    }
}

TEST_F(CompositorPointer, GnomeShellsExtensionIsHeardAndTheNoticeNamesHowToEnableIt)
{
    const struct {
        const char* state;  // GNOME Shell's; none: not installed
        const char* said;
        bool listens;
    } cases[] = {
        {"1", "", true},
        {"2", "gnome-extensions enable glimmerkin@tarvell.net", true},
        {nullptr, "without the program's GNOME Shell extension", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state ? c.state : "not installed");
        FakeCompositor shell(bus_, c.state ? std::vector<std::string>{"shell", c.state}
                                           : std::vector<std::string>{"shell"});
        ASSERT_TRUE(shell.Ready());
        const std::string said = Start();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), *c.said ? 1 : 0) << said;
        ASSERT_EQ(static_cast<bool>(x11::State().compositor.pointer), c.listens);
        if (c.listens) {
            const forms::Rect primary = PrimaryOnServer();
            EXPECT_EQ(Push(*client_, "org.gnome.Shell", {primary.left + 11, primary.top + 12, 0, 0, 0, 0}), "ok");
            EXPECT_EQ(forms::platform::PointerPosition(), InProgram({primary.left + 11, primary.top + 12}));
        }
        x11::EndCompositorPointer();
    }
}

TEST_F(CompositorPointer, ABusThatNeverAnswersHoldsTheStartOnlyBriefly)
{
    // A socket that takes connections and never says a word.
    TempFolder folder;
    const std::string path = forms::ToAnsi(folder.File(L"silent"));
    const int silent = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 4), 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
    const auto before = std::chrono::steady_clock::now();
    const std::string said = Start();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    close(silent);
    EXPECT_FALSE(x11::State().compositor.pointer);
    EXPECT_NE(said.find("the session bus does not answer"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;  // the notice and the failure
}

TEST_F(CompositorPointer, AnX11SessionOpensNoBusAndSaysNothing)
{
    FakeCompositor kwin(bus_, {"kwin"});
    ASSERT_TRUE(kwin.Ready());
    testing::internal::CaptureStderr();
    x11::StartCompositorPointer(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(x11::State().compositor.pointer);
    EXPECT_TRUE(client_->Strings("org.kde.KWin", "Calls").empty());
}

// The program itself on an X server of the test's own, claiming a Wayland session: every way it
// ends takes its script out of KWin, but a kill -9, whose script the next start replaces.
class ProgramUnderKWin : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus_.Address().empty()) << "no dbus-daemon started";
        ASSERT_TRUE(kwin_.Ready());
        std::string display;
        server_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {}, false,
                        &display);
        ASSERT_FALSE(display.empty()) << "no Xvfb started";
        display_ = ":" + display;
    }
    void TearDown() override
    {
        Stop(program_);
        Stop(server_);
    }
    void StartProgram()
    {
        const std::string home = forms::ToAnsi(folder_.Path());
        program_ = Spawn({GLIMMERKIN_EXE}, {bus_.Variable(), "DISPLAY=" + display_, "WAYLAND_DISPLAY=wayland-none",
                                            "XDG_RUNTIME_DIR=" + home, "HOME=" + home, "XDG_CONFIG_HOME=" + home},
                         false, nullptr);
        ASSERT_GT(program_, 0);
    }
    // Waits until KWin holds `count` loads in all.
    bool Loads(std::size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            const std::vector<std::string> calls = client_.Strings("org.kde.KWin", "Calls");
            if (std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("start", 0) == 0; }) >=
                static_cast<std::ptrdiff_t>(count))
                return true;
            usleep(20000);
        }
        return false;
    }
    std::vector<std::string> Loaded() { return client_.Strings("org.kde.KWin", "Loaded"); }
    int EndProgram(int signal)
    {
        if (signal)
            kill(program_, signal);
        int status = 0;
        waitpid(std::exchange(program_, -1), &status, 0);
        return status;
    }

    PrivateBus bus_;
    FakeCompositor kwin_{bus_, {"kwin"}};
    Client client_{bus_.Address()};
    TempFolder folder_;
    std::string display_;
    pid_t server_ = -1, program_ = -1;
};

TEST_F(ProgramUnderKWin, EveryEndUnloadsTheScriptAndAStartAfterKillReplacesIt)
{
    const std::vector<std::string> one{ScriptName};
    StartProgram();
    ASSERT_TRUE(Loads(1));
    EXPECT_EQ(Loaded(), one);
    const int terminated = EndProgram(SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(terminated) && WTERMSIG(terminated) == SIGTERM) << "status " << terminated;
    EXPECT_TRUE(Loaded().empty());

    StartProgram();
    ASSERT_TRUE(Loads(2));
    EndProgram(SIGKILL);
    EXPECT_EQ(Loaded(), one);  // nothing could take it out
    StartProgram();
    ASSERT_TRUE(Loads(3));
    EXPECT_EQ(Loaded(), one);
    const std::vector<std::string> calls = client_.Strings("org.kde.KWin", "Calls");
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3], std::string("unload ") + ScriptName);

    // The X server goes: the program ends with status 1, its script taken out first.
    Stop(server_);
    const int lost = EndProgram(0);
    EXPECT_TRUE(WIFEXITED(lost) && WEXITSTATUS(lost) == 1) << "status " << lost;
    EXPECT_TRUE(Loaded().empty());
}

} // namespace
