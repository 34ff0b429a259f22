// The application and the screen as the X11 backend finds them.
#include "support.h"

namespace {

using namespace x11test;

// ---- The application ----

std::string ThisExe()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

struct Report {
    std::string path, exeName, prevInstance;
};

using Changes = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A probe of `exe` started with the environment changed as given; it reports to `file`.
pid_t StartProbe(const std::string& exe, const std::string& file, const Changes& changes)
{
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        const std::string variable = *v;
        const std::string name = variable.substr(0, variable.find('='));
        if (std::none_of(changes.begin(), changes.end(), [&](const auto& c) { return c.first == name; }))
            variables.push_back(variable);
    }
    for (const auto& [name, value] : changes)
        if (value)
            variables.push_back(name + "=" + *value);
    variables.push_back(std::string(ProbeVariable) + "=" + file);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = exe;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        ADD_FAILURE() << "cannot start " << exe;
        return 0;
    }
    return pid;
}

Report ReadReport(const std::string& file)
{
    const std::string text = ReadFileBytes(forms::FromAnsi(file));
    const std::size_t first = text.find('\n'), second = text.find('\n', first + 1);
    if (second == std::string::npos) {
        ADD_FAILURE() << "no report: " << text;
        return {};
    }
    const std::size_t third = text.find('\n', second + 1);
    return {text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1, third - second - 1)};
}

// Runs `exe` as a probe with the environment changed as given.
Report RunProbe(const std::string& exe, const Changes& changes = {})
{
    const TempFolder folder;
    const std::string file = forms::ToAnsi(folder.File(L"report.txt"));
    const pid_t pid = StartProbe(exe, file, changes);
    if (pid == 0)
        return {};
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the probe failed";
    return ReadReport(file);
}

// A probe that stays running once it has reported, until the object goes.
class StayingProbe {
public:
    StayingProbe(const std::string& exe, const Changes& changes)
    {
        Changes staying = changes;
        staying.emplace_back(ProbeStaysVariable, "1");
        pid_ = StartProbe(exe, file_, staying);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ != 0 && !FileExists(forms::FromAnsi(file_)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        report_ = FileExists(forms::FromAnsi(file_)) ? ReadReport(file_) : Report{};
    }
    ~StayingProbe() { End(); }
    StayingProbe(const StayingProbe&) = delete;
    StayingProbe& operator=(const StayingProbe&) = delete;

    const Report& Said() const { return report_; }
    // Killed, as a program may be: nothing of its own has a say in what it leaves.
    void End()
    {
        if (pid_ == 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    TempFolder folder_;
    std::string file_ = forms::ToAnsi(folder_.File(L"report.txt"));
    pid_t pid_ = 0;
    Report report_;
};

// A copy of this program under another path: a hard link where it can be, else a copy.
void PlaceCopy(const std::filesystem::path& copy)
{
    std::error_code error;
    std::filesystem::create_hard_link(ThisExe(), copy, error);
    if (error)
        std::filesystem::copy_file(ThisExe(), copy);
}

TEST(X11Application, PathAndEXENameComeFromTheExecutablesOwnPath)
{
    const TempFolder folder;
    const std::string base = forms::ToAnsi(folder.Path());
    std::filesystem::create_directory(base + "a folder.with dots");
    const struct {
        std::string file, path, exeName;
    } cases[] = {
        {base + "a folder.with dots/my.tool v2.bin", base + "a folder.with dots", "my.tool v2"},
        {base + "glimmerkin", base.substr(0, base.size() - 1), "glimmerkin"},
        {base + "gr\xc3\xbc\xc3\x9f" "e", base.substr(0, base.size() - 1), "gr\xc3\xbc\xc3\x9f" "e"},
    };
    for (const auto& c : cases) {
        PlaceCopy(c.file);
        const Report report = RunProbe(c.file);
        EXPECT_EQ(report.path, c.path);
        EXPECT_EQ(report.exeName, c.exeName);
    }

    const std::string self = ThisExe();
    EXPECT_EQ(forms::ToAnsi(forms::App.Path()), self.substr(0, self.rfind('/')));
    EXPECT_EQ(forms::ToAnsi(forms::App.EXEName()), self.substr(self.rfind('/') + 1)) << "no extension to drop";
}

// Every copy here is of a name of this test's own, so that test processes running side by side,
// on this server and for this user, cannot disturb it.
TEST(X11Application, PrevInstanceIsTrueOnlyWhileAnotherCopyOfTheSameNameRunsForTheSameUser)
{
    const TempFolder elsewhere;
    const std::wstring name = L"forms-probe-" + std::to_wstring(getpid());
    const std::string probe = forms::ToAnsi(elsewhere.File(name));
    PlaceCopy(probe);
    StayingProbe first(probe, {});
    EXPECT_EQ(first.Said().prevInstance, "0");
    EXPECT_EQ(RunProbe(probe).prevInstance, "1");

    // The name counts, not the folder, nor the case of its letters.
    const TempFolder other;
    const std::string upper = forms::ToAnsi(other.File(forms::UpperCase(name)));
    PlaceCopy(upper);
    EXPECT_EQ(RunProbe(upper).prevInstance, "1");
    const std::string another = forms::ToAnsi(other.File(L"another-program-" + std::to_wstring(getpid())));
    PlaceCopy(another);
    EXPECT_EQ(RunProbe(another).prevInstance, "0");

    // Whatever the environment says of folders.
    const Changes environments[] = {
        {{"XDG_RUNTIME_DIR", std::nullopt}},
        {{"XDG_RUNTIME_DIR", forms::ToAnsi(other.Path())}, {"TMPDIR", "/nonexistent"}},
        {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", std::nullopt}, {"HOME", std::nullopt}},
    };
    for (const Changes& changes : environments)
        EXPECT_EQ(RunProbe(probe, changes).prevInstance, "1") << changes.front().first;

    // However the first copy ends, the server lets go of its claim as it sees the connection
    // close, a moment after the process has gone.
    first.End();
    std::string after;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do
        after = RunProbe(probe).prevInstance;
    while (after == "1" && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(after, "0");
}

// The claim is a selection on the server, named for the program and the user: a start that
// finds another client owning it gives way, and starts once it is free.
TEST(X11Application, PrevInstanceIsTrueWhileAnotherClientOwnsTheClaim)
{
    const TempFolder elsewhere;
    const std::wstring name = L"forms-probe-" + std::to_wstring(getpid());
    const std::string probe = forms::ToAnsi(elsewhere.File(name));
    PlaceCopy(probe);
    const std::string selection = "_" + forms::ToAnsi(forms::UpperCase(name)) + "_U" + std::to_string(getuid());
    Display* display = Server();
    const Atom atom = XInternAtom(display, selection.c_str(), False);
    const Window own = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, atom, own, CurrentTime);
    XSync(display, False);
    EXPECT_EQ(RunProbe(probe).prevInstance, "1");
    XSetSelectionOwner(display, atom, None, CurrentTime);
    XSync(display, False);
    EXPECT_EQ(RunProbe(probe).prevInstance, "0");
    XDestroyWindow(display, own);
    XSync(display, False);
}

// A later start tells the claim's owner to show its windows, in a message to the owner's window
// named for the program, then gives way.
TEST(X11Application, ALaterStartAsksTheClaimsOwnerToShowItsWindows)
{
    const TempFolder elsewhere;
    const std::wstring name = L"forms-probe-" + std::to_wstring(getpid());
    const std::string probe = forms::ToAnsi(elsewhere.File(name));
    PlaceCopy(probe);
    const std::string program = "_" + forms::ToAnsi(forms::UpperCase(name));
    Display* display = Server();
    const Atom claim = XInternAtom(display, (program + "_U" + std::to_string(getuid())).c_str(), False);
    const Atom show = XInternAtom(display, (program + "_SHOW").c_str(), False);
    const Window own = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, claim, own, CurrentTime);
    XSync(display, False);
    EXPECT_EQ(RunProbe(probe).prevInstance, "1");
    XSync(display, False);
    int messages = 0;
    XEvent event;
    while (XCheckTypedWindowEvent(display, own, ClientMessage, &event)) {
        ++messages;
        EXPECT_EQ(event.xclient.message_type, show);
        EXPECT_EQ(event.xclient.format, 32);
        EXPECT_TRUE(event.xclient.send_event);
    }
    EXPECT_EQ(messages, 1);
    XSetSelectionOwner(display, claim, None, CurrentTime);
    XDestroyWindow(display, own);
    XSync(display, False);
}

TEST(X11Screen, MeasuresThePrimaryMonitorInTwips)
{
    EXPECT_EQ(forms::Screen.TwipsPerPixelX(), 15);
    EXPECT_EQ(forms::Screen.TwipsPerPixelY(), 15);
    // The test server has one monitor, as large as its screen.
    const int screen = DefaultScreen(Server());
    EXPECT_EQ(forms::Screen.Width(), static_cast<float>(DisplayWidth(Server(), screen)) * 15);
    EXPECT_EQ(forms::Screen.Height(), static_cast<float>(DisplayHeight(Server(), screen)) * 15);
}

} // namespace
