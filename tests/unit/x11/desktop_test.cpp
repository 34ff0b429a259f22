// The desktop's monitors as RandR and the window manager describe them, in the program's
// coordinates; read once and on the server's notices: a tick's calls cost the server no more
// requests than they did before positions were converted.
#include "forms/application.h"
#include "forms/form.h"
#include "forms/platform/desktop.h"
#include "forms/platform/text.h"
#include "temp_folder.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include "test_connection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// A copy of this test program started with this variable set writes the monitors it finds to the
// file it names, a line each, sorted, and ends before any test runs.
constexpr char MonitorsVariable[] = "FORMS_X11_MONITORS_REPORT";

std::string Describe(const forms::Rect& r)
{
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

[[maybe_unused]] const bool reportingMonitors = [] {
    const char* report = std::getenv(MonitorsVariable);
    if (!report)
        return false;
    std::vector<std::string> lines;
    for (const forms::platform::Monitor& m : forms::platform::Monitors())
        lines.push_back(Describe(m.area) + " / " + Describe(m.work) + (m.primary ? " primary" : "") + "\n");
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line;
    WriteFileBytes(forms::FromAnsi(report), text);
    std::_Exit(0);
}();

// An Xorg of the test's own with two monitors (tools/xorg-display), ended with the test.
class TwoMonitorServer {
public:
    TwoMonitorServer()
    {
        const std::string command = std::string(GLIMMERKIN_TOOLS_DIR "/xorg-display ") + pidFile_;
        if (FILE* out = popen(command.c_str(), "r")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, out))
                name_ = std::string(line, std::strcspn(line, "\n"));
            pclose(out);
        }
    }
    ~TwoMonitorServer()
    {
        std::ifstream file(pidFile_);
        pid_t pid = 0;
        if (file >> pid && pid > 0)
            kill(pid, SIGTERM);
        std::remove(pidFile_.c_str());
    }
    TwoMonitorServer(const TwoMonitorServer&) = delete;
    TwoMonitorServer& operator=(const TwoMonitorServer&) = delete;
    const std::string& Name() const noexcept { return name_; }

private:
    std::string pidFile_ = "/tmp/forms-x11-monitors-" + std::to_string(getpid()) + ".pid";
    std::string name_;
};

// Sets a 32-bit property of CARDINALs on the server's root.
void SetRootCardinals(const std::string& display, const char* name, const std::vector<std::uint32_t>& items)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(items.size()), items.data());
    std::free(atom);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// The monitors a copy of this program finds on the display.
std::string MonitorsOn(const std::string& display)
{
    const TempFolder folder;
    const std::string file = forms::ToAnsi(folder.File(L"monitors.txt"));
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v)
        if (std::string(*v).rfind("DISPLAY=", 0) != 0)
            variables.push_back(*v);
    variables.push_back("DISPLAY=" + display);
    variables.push_back(std::string(MonitorsVariable) + "=" + file);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    char* argv[] = {exe.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return "cannot start a copy";
    int status = 0;
    waitpid(pid, &status, 0);
    return ReadFileBytes(forms::FromAnsi(file));
}

forms::FormDefinition Small()
{
    forms::FormDefinition d;
    d.BorderStyle = forms::BorderNone;
    d.ClientWidth = 10 * 15;
    d.ClientHeight = 10 * 15;
    d.Left = 40 * 15;
    d.Top = 30 * 15;
    d.ShowInTaskbar = false;
    return d;
}

using x11test::ProgramRequestsOf;

TEST(X11Desktop, TheMonitorsAreNotAskedForOnATick)
{
    const forms::FormDefinition d = Small();  // the form keeps a reference to it
    forms::Form form(d);
    form.Show();
    forms::DoEvents();
    RECT rect{};
    POINT pointer{};
    forms::Screen.Width();  // the desktop read once
    EXPECT_EQ(ProgramRequestsOf([] { forms::Screen.Width(); }), 0u);
    EXPECT_EQ(ProgramRequestsOf([] { forms::Screen.Height(); }), 0u);
    EXPECT_LE(ProgramRequestsOf([&] { GetWindowRect(form.hWnd(), &rect); }), 1u);  // where the window manager put it
    EXPECT_LE(ProgramRequestsOf([&] { GetCursorPos(&pointer); }), 1u);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 30);
}

// A 1024 x 768 output at the root's origin and the primary 1280 x 800 to its right: the primary's
// corner is (0, 0), and each monitor's work area is its part of the current desktop's.
TEST(X11Desktop, RandRsMonitorsBecomeTheMonitorsFromThePrimarysCornerWithTheCurrentWorkArea)
{
    const TwoMonitorServer server;
    ASSERT_FALSE(server.Name().empty()) << "Xorg with the dummy driver started (tools/xorg-display)";
    EXPECT_EQ(MonitorsOn(server.Name()), "-1024 0 0 768 / -1024 0 0 768\n"
                                         "0 0 1280 800 / 0 0 1280 800 primary\n");
    // Two desktops, the second current: its area, less a panel above and one below.
    SetRootCardinals(server.Name(), "_NET_WORKAREA", {0, 0, 2304, 800, 100, 30, 2204, 740});
    SetRootCardinals(server.Name(), "_NET_CURRENT_DESKTOP", {1});
    EXPECT_EQ(MonitorsOn(server.Name()), "-1024 0 0 768 / -924 30 0 768\n"
                                         "0 0 1280 800 / 0 30 1280 770 primary\n");
    // Where the window manager says what it leaves on each monitor (GNOME: a top bar on the
    // primary alone), each monitor has its own: the left one loses nothing to the bar.
    SetRootCardinals(server.Name(), "_GTK_WORKAREAS_D1", {0, 0, 1024, 768, 1024, 32, 1280, 768});
    EXPECT_EQ(MonitorsOn(server.Name()), "-1024 0 0 768 / -1024 0 0 768\n"
                                         "0 0 1280 800 / 0 32 1280 800 primary\n");
}

} // namespace
