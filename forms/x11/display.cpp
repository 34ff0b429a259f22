#include "display.h"

#include "forms/errors.h"
#include "properties.h"
#include "randr.h"
#include "report.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>

namespace forms::x11 {

namespace {

xcb_connection_t* connection = nullptr;
const xcb_screen_t* screen = nullptr;
std::string displayName;
KnownAtoms atoms{};
bool inputShape = false;
bool monitors = false;
int randrEvents = 0;

void InternAtoms(xcb_connection_t* c)
{
    static const char* const names[] = {
        "WM_PROTOCOLS", "WM_DELETE_WINDOW", "UTF8_STRING", "_MOTIF_WM_HINTS", "_NET_WM_NAME", "_NET_WM_ICON",
        "_NET_WM_PID", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
        "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_MOVERESIZE", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK",
        "_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_WM_STATE_STICKY", "_NET_WM_DESKTOP", "_NET_WM_USER_TIME",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY", "WM_TAKE_FOCUS",
    };
    xcb_atom_t* const targets[] = {
        &atoms.wmProtocols, &atoms.wmDeleteWindow, &atoms.utf8String, &atoms.motifWmHints,
        &atoms.netWmName, &atoms.netWmIcon, &atoms.netWmPid, &atoms.netWmState,
        &atoms.netWmStateAbove, &atoms.netWmStateSkipTaskbar, &atoms.netWmStateSkipPager,
        &atoms.netWmMoveResize, &atoms.netSupported, &atoms.netSupportingWmCheck,
        &atoms.netWorkarea, &atoms.netCurrentDesktop, &atoms.netWmStateSticky, &atoms.netWmDesktop,
        &atoms.netWmUserTime, &atoms.netWmWindowType, &atoms.netWmWindowTypeUtility,
        &atoms.wmTakeFocus,
    };
    static_assert(std::size(names) == std::size(targets));
    // All asked before any answer is awaited: one round trip.
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    bool named = true;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const auto reply = Answer<xcb_intern_atom_reply_t>(c, cookies[i]);
        named = named && reply;
        *targets[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    if (!named)
        throw Error("cannot name the window properties");
}

bool AtLeast(std::uint32_t major, std::uint32_t minor, std::uint32_t wantMajor, std::uint32_t wantMinor) noexcept
{
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

void LearnExtensions(xcb_connection_t* c)
{
    xcb_prefetch_extension_data(c, &xcb_shape_id);
    PrefetchRandr(c);
    xcb_prefetch_maximum_request_length(c);
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (shape && shape->present) {
        const auto reply =
            Answer<xcb_shape_query_version_reply_t>(c, xcb_shape_query_version(c));
        inputShape = reply && AtLeast(reply->major_version, reply->minor_version, 1, 1);
    }
    const RandrInfo randr = QueryRandr(c);
    monitors = randr.monitors;
    randrEvents = randr.firstEvent;
}

const xcb_screen_t* ScreenOf(xcb_connection_t* c, int number) noexcept
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it))
        if (i == number)
            return it.data;
    return nullptr;
}

// A server that takes the connection but never answers would hold the program for good: the
// connection's setup is read without end. After this long the program says so and ends.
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

[[noreturn]] void CannotOpen(const std::string& name, int error, const char* reason = nullptr)
{
    static bool said = false;
    if (!said) {
        if (name.empty())
            Complain("cannot open the X display: DISPLAY is not set");
        else if (reason)
            Complain("cannot open the X display " + name + ": " + reason);
        else if (error != 0)
            Complain(Failure("cannot open the X display " + name, error));
        else
            Complain("cannot open the X display " + name);
    }
    said = true;
    throw Error("cannot open the X display");
}

} // namespace

xcb_connection_t* Connection()
{
    if (connection)
        return connection;
    const char* variable = std::getenv("DISPLAY");
    const std::string name = variable ? variable : "";
    if (name.empty())
        CannotOpen(name, 0);
    const AnswerDeadline deadline(name);
    errno = 0;
    int number = 0;
    xcb_connection_t* opened = xcb_connect(name.c_str(), &number);
    const int error = errno;
    const int failure = xcb_connection_has_error(opened);
    const xcb_screen_t* named = failure ? nullptr : ScreenOf(opened, number);
    if (!named) {
        xcb_disconnect(opened);
        // The reason is the system's only when the connection itself failed.
        const bool noScreen = failure == XCB_CONN_CLOSED_INVALID_SCREEN || !failure;
        CannotOpen(name, failure ? error : 0, noScreen ? "the server has no such screen" : nullptr);
    }
    // A failed request only leaves its result unchanged: the errors of requests without a reply
    // arrive as events, which the loop passes over.
    try {
        InternAtoms(opened);
    } catch (...) {
        xcb_disconnect(opened);
        throw;
    }
    LearnExtensions(opened);
    connection = opened;
    screen = named;
    displayName = name;
    return connection;
}

xcb_connection_t* OpenedConnection() noexcept
{
    return connection;
}

const std::string& DisplayName()
{
    Connection();
    return displayName;
}

const xcb_screen_t& ServerScreen()
{
    Connection();
    return *screen;
}

xcb_window_t Root()
{
    return ServerScreen().root;
}

void EndIfDisconnected(xcb_connection_t* c) noexcept
{
    if (!xcb_connection_has_error(c))
        return;
    Complain("lost the connection to the X display " + displayName);
    std::_Exit(ExitStatus());
}

void FlushRequests(xcb_connection_t* c) noexcept
{
    xcb_flush(c);
}

void Sync(xcb_connection_t* c) noexcept
{
    Answer<xcb_get_input_focus_reply_t>(c, xcb_get_input_focus(c));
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
xcb_window_t CheckWindow(xcb_connection_t* c)
{
    const auto check = Property32(c, Root(), atoms.netSupportingWmCheck, XCB_ATOM_WINDOW);
    if (check.empty())
        return XCB_WINDOW_NONE;
    const auto self = Property32(c, check[0], atoms.netSupportingWmCheck, XCB_ATOM_WINDOW);
    return !self.empty() && self[0] == check[0] ? check[0] : xcb_window_t{XCB_WINDOW_NONE};
}

} // namespace

bool WindowManagerSupports(xcb_atom_t feature)
{
    xcb_connection_t* c = Connection();
    if (CheckWindow(c) == XCB_WINDOW_NONE)
        return false;
    const auto supported = Property32(c, Root(), atoms.netSupported, XCB_ATOM_ATOM);
    return std::find(supported.begin(), supported.end(), feature) != supported.end();
}

std::string WindowManagerName()
{
    xcb_connection_t* c = Connection();
    const xcb_window_t check = CheckWindow(c);
    if (check == XCB_WINDOW_NONE)
        return {};
    return PropertyText(c, check, atoms.netWmName, atoms.utf8String);
}

} // namespace forms::x11
