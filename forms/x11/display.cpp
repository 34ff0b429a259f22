#include "display.h"

#include "forms/errors.h"
#include "properties.h"
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>
#include <unistd.h>

namespace forms::x11 {

namespace {

Display* display = nullptr;
KnownAtoms atoms{};
bool inputShape = false;
bool monitors = false;
unsigned long unsentFrom = 0;  // the first request that may not have gone yet
int randrEvents = 0;

// Xlib's own handler ends the process on any protocol error, such as a window that another
// client took down meanwhile; a failed request here only leaves its result unchanged.
int IgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

void InternAtoms(Display* d)
{
    char* names[] = {
        const_cast<char*>("WM_PROTOCOLS"),
        const_cast<char*>("WM_DELETE_WINDOW"),
        const_cast<char*>("UTF8_STRING"),
        const_cast<char*>("_MOTIF_WM_HINTS"),
        const_cast<char*>("_NET_WM_NAME"),
        const_cast<char*>("_NET_WM_ICON"),
        const_cast<char*>("_NET_WM_PID"),
        const_cast<char*>("_NET_WM_STATE"),
        const_cast<char*>("_NET_WM_STATE_ABOVE"),
        const_cast<char*>("_NET_WM_STATE_SKIP_TASKBAR"),
        const_cast<char*>("_NET_WM_STATE_SKIP_PAGER"),
        const_cast<char*>("_NET_WM_MOVERESIZE"),
        const_cast<char*>("_NET_SUPPORTED"),
        const_cast<char*>("_NET_SUPPORTING_WM_CHECK"),
        const_cast<char*>("_NET_WORKAREA"),
        const_cast<char*>("_NET_CURRENT_DESKTOP"),
        const_cast<char*>("_NET_WM_STATE_STICKY"),
        const_cast<char*>("_NET_WM_DESKTOP"),
        const_cast<char*>("_NET_WM_USER_TIME"),
        const_cast<char*>("_NET_WM_WINDOW_TYPE"),
        const_cast<char*>("_NET_WM_WINDOW_TYPE_UTILITY"),
        const_cast<char*>("WM_TAKE_FOCUS"),
    };
    Atom* const targets[] = {
        &atoms.wmProtocols, &atoms.wmDeleteWindow, &atoms.utf8String, &atoms.motifWmHints,
        &atoms.netWmName, &atoms.netWmIcon, &atoms.netWmPid, &atoms.netWmState,
        &atoms.netWmStateAbove, &atoms.netWmStateSkipTaskbar, &atoms.netWmStateSkipPager,
        &atoms.netWmMoveResize, &atoms.netSupported, &atoms.netSupportingWmCheck,
        &atoms.netWorkarea, &atoms.netCurrentDesktop, &atoms.netWmStateSticky, &atoms.netWmDesktop,
        &atoms.netWmUserTime, &atoms.netWmWindowType, &atoms.netWmWindowTypeUtility,
        &atoms.wmTakeFocus,
    };
    static_assert(std::size(names) == std::size(targets));
    Atom values[std::size(names)] = {};
    if (!XInternAtoms(d, names, static_cast<int>(std::size(names)), False, values))
        throw Error("cannot name the window properties");
    for (std::size_t i = 0; i < std::size(names); ++i)
        *targets[i] = values[i];
}

void LearnExtensions(Display* d)
{
    int event = 0, error = 0, major = 0, minor = 0;
    inputShape = XShapeQueryExtension(d, &event, &error) && XShapeQueryVersion(d, &major, &minor) &&
                 (major > 1 || (major == 1 && minor >= 1));
    major = minor = 0;
    monitors = XRRQueryExtension(d, &event, &error) && XRRQueryVersion(d, &major, &minor) &&
               (major > 1 || (major == 1 && minor >= 5));
    randrEvents = event;
}

// A server that takes the connection but never answers would hold the program for good in
// Xlib, which waits without end: after this long the program says so and ends.
constexpr unsigned AnswerSeconds = 10;
char silence[600];
std::size_t silenceLength = 0;

void SayNoAnswerAndEnd(int)
{
    // Only what a signal handler may call.
    ssize_t ignored = write(STDERR_FILENO, silence, silenceLength);
    static_cast<void>(ignored);
    _exit(1);
}

// The wait for the server's first answers, bounded.
class AnswerDeadline {
public:
    explicit AnswerDeadline(const std::string& name) noexcept
    {
        const int n = std::snprintf(silence, sizeof silence, "%s: the X display %s does not answer (waited %u s)\n",
                                    program_invocation_short_name, name.c_str(), AnswerSeconds);
        silenceLength = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), sizeof silence - 1);
        struct sigaction action {};
        action.sa_handler = &SayNoAnswerAndEnd;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &saved_);
        alarm(AnswerSeconds);
    }
    ~AnswerDeadline()
    {
        alarm(0);
        sigaction(SIGALRM, &saved_, nullptr);
    }
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;

private:
    struct sigaction saved_ {};
};

[[noreturn]] void CannotOpen(const std::string& name, int error)
{
    static bool said = false;
    if (!said) {
        if (name.empty())
            Complain("cannot open the X display: DISPLAY is not set");
        else if (error != 0)
            Complain(Failure("cannot open the X display " + name, error));
        else
            Complain("cannot open the X display " + name);
    }
    said = true;
    throw Error("cannot open the X display");
}

} // namespace

Display* Connection()
{
    if (display)
        return display;
    const std::string name = XDisplayName(nullptr);
    if (name.empty())
        CannotOpen(name, 0);
    const AnswerDeadline deadline(name);
    errno = 0;
    Display* opened = XOpenDisplay(nullptr);
    if (!opened)
        CannotOpen(name, errno);
    XSetErrorHandler(&IgnoreError);
    try {
        InternAtoms(opened);
    } catch (...) {
        XCloseDisplay(opened);
        throw;
    }
    LearnExtensions(opened);
    display = opened;
    return display;
}

Display* OpenedConnection() noexcept
{
    return display;
}

void FlushRequests(Display* d)
{
    if (XNextRequest(d) == unsentFrom)
        return;
    XFlush(d);
    unsentFrom = XNextRequest(d);
}

void RequestsSent(Display* d) noexcept
{
    unsentFrom = XNextRequest(d);
}

const KnownAtoms& Atoms()
{
    Connection();
    return atoms;
}

bool HasInputShape()
{
    Connection();
    return inputShape;
}

bool HasMonitors()
{
    Connection();
    return monitors;
}

int RandrEventBase()
{
    Connection();
    return randrEvents;
}

namespace {

// The window manager's check window, which names itself while its window manager lives; one
// that has gone may leave the root's properties behind.
Window CheckWindow(Display* d)
{
    const auto check = Property32(d, DefaultRootWindow(d), atoms.netSupportingWmCheck, XA_WINDOW);
    if (check.empty())
        return None;
    const auto self = Property32(d, check[0], atoms.netSupportingWmCheck, XA_WINDOW);
    return !self.empty() && self[0] == check[0] ? check[0] : None;
}

} // namespace

bool WindowManagerSupports(Atom feature)
{
    Display* d = Connection();
    if (CheckWindow(d) == None)
        return false;
    const auto supported = Property32(d, DefaultRootWindow(d), atoms.netSupported, XA_ATOM);
    return std::find(supported.begin(), supported.end(), feature) != supported.end();
}

std::string WindowManagerName()
{
    Display* d = Connection();
    const Window check = CheckWindow(d);
    if (check == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, check, atoms.netWmName, 0, 256, False, atoms.utf8String, &type, &format, &count,
                           &remaining, &data) == Success &&
        data && type == atoms.utf8String && format == 8)
        name.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return name;
}

} // namespace forms::x11
