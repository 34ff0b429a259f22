// The program's one connection to the X server, what it learns of the server once, and the
// backend's one state.
#include "form_window.h"
#include "question_ahead.h"

#include "forms/errors.h"
#include "forms/wayland_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace forms::x11 {

namespace {

// The one mutable object of the backend; also what the deadline's signal handler reads.
Backend* backend = nullptr;

// All asked before any answer is awaited, with libxcb-ewmh's: one round trip. Returns the atom of
// the screen's compositing manager's selection.
xcb_atom_t InternAtoms(Backend& b, xcb_connection_t* c, int screen)
{
    char compositor[32];
    std::snprintf(compositor, sizeof compositor, "_NET_WM_CM_S%d", screen);
    xcb_atom_t compositorSelection = XCB_ATOM_NONE;
    const char* const names[] = {"WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_MOTIF_WM_HINTS", compositor};
    xcb_atom_t* const targets[] = {&b.atoms.wmDeleteWindow, &b.atoms.wmTakeFocus, &b.atoms.motifWmHints,
                                   &compositorSelection};
    static_assert(std::size(names) == std::size(targets));
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(c, &b.ewmh);
    bool named = ewmhCookies != nullptr;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const auto reply = Answer<xcb_intern_atom_reply_t>(c, cookies[i]);
        named = named && reply;
        *targets[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    xcb_generic_error_t* error = nullptr;
    if (ewmhCookies && !xcb_ewmh_init_atoms_replies(&b.ewmh, ewmhCookies, &error))
        named = false;
    NoteError(error);
    if (!named)
        throw Error("cannot name the window properties");
    return compositorSelection;
}

bool AtLeast(std::uint32_t major, std::uint32_t minor, std::uint32_t wantMajor, std::uint32_t wantMinor) noexcept
{
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

// With the versions asked, whether a compositing manager runs: EWMH has it own the selection.
// Weston's, sway's, KWin's, mutter's and GNOME Shell's window managers for XWayland all own it,
// as xfwm4's compositor does on X11; Debian 12's Xwayland (22.1) has no XWAYLAND extension.
void LearnExtensions(Backend& b, xcb_connection_t* c, xcb_atom_t compositorSelection)
{
    xcb_prefetch_extension_data(c, &xcb_shape_id);
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    xcb_prefetch_maximum_request_length(c);
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    // Both versions asked before either is awaited.
    xcb_shape_query_version_cookie_t shapeCookie{};
    xcb_randr_query_version_cookie_t randrCookie{};
    if (shape && shape->present)
        shapeCookie = xcb_shape_query_version(c);
    if (randr && randr->present)
        randrCookie = xcb_randr_query_version(c, 1, 5);
    const xcb_get_selection_owner_cookie_t compositorCookie = xcb_get_selection_owner(c, compositorSelection);
    if (shapeCookie.sequence != 0) {
        const auto reply = Answer<xcb_shape_query_version_reply_t>(c, shapeCookie);
        b.inputShape = reply && AtLeast(reply->major_version, reply->minor_version, 1, 1);
    }
    if (randrCookie.sequence != 0) {
        const auto reply = Answer<xcb_randr_query_version_reply_t>(c, randrCookie);
        b.randrMonitors = reply && AtLeast(reply->major_version, reply->minor_version, 1, 5);
        b.randrEvents = randr->first_event;
    }
    const auto owner = Answer<xcb_get_selection_owner_reply_t>(c, compositorCookie);
    b.composited = owner && owner->owner != XCB_WINDOW_NONE;
}

const xcb_screen_t* ScreenOf(xcb_connection_t* c, int number) noexcept
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it))
        if (i == number)
            return it.data;
    return nullptr;
}

} // namespace

Backend& State() noexcept
{
    if (!backend)
        backend = new Backend;  // lives until the process ends, which never frees it
    return *backend;
}

xcb_connection_t* Connection()
{
    Backend& b = State();
    if (b.connection.get())
        return b.connection.get();
    const char* variable = std::getenv("DISPLAY");
    const std::string name = variable ? variable : "";
    if (name.empty())
        CannotOpen(name, 0, variable ? "DISPLAY is set to nothing" : "DISPLAY is not set");
    const AnswerDeadline deadline(name);
    errno = 0;
    int number = 0;
    ConnectionPtr opened(xcb_connect(name.c_str(), &number));
    const int error = errno;
    const int failure = xcb_connection_has_error(opened.get());
    const xcb_screen_t* named = failure ? nullptr : ScreenOf(opened.get(), number);
    if (!named) {
        opened.reset();
        // The reason is the system's only when the connection itself failed.
        const char* reason = nullptr;
        if (failure == XCB_CONN_CLOSED_INVALID_SCREEN || !failure)
            reason = "the server has no such screen";
        else if (failure == XCB_CONN_CLOSED_PARSE_ERR)
            reason = "not a display name, which is like :0 or host:0";
        else if (error == EAGAIN)  // left by the read of a refusal, whose reason libxcb has written
            reason = "the server refused the connection";
        CannotOpen(name, failure ? error : 0, reason);
    }
    // A failed request only leaves its result unchanged: the errors of requests without a reply
    // arrive as events, which the loop notes (NoteError) and passes over.
    const xcb_atom_t compositorSelection = InternAtoms(b, opened.get(), number);
    LearnExtensions(b, opened.get(), compositorSelection);
    b.connection = std::move(opened);
    b.screen = named;
    b.screenNumber = number;
    b.displayName = name;
    b.waylandSession = WaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
    return b.connection.get();
}

xcb_connection_t* OpenedConnection() noexcept
{
    return backend ? backend->connection.get() : nullptr;
}

const xcb_screen_t& ServerScreen()
{
    Connection();
    return *State().screen;
}

xcb_window_t Root()
{
    return ServerScreen().root;
}

xcb_ewmh_connection_t& Ewmh()
{
    Connection();
    return State().ewmh;
}

const OwnAtoms& Atoms()
{
    Connection();
    return State().atoms;
}

void AllowFeatures(Features allowed) noexcept
{
    State().allowed = allowed;
    if (!allowed.rawInput)
        StopListening();
    if (!allowed.questionAhead)
        LetAheadGo();
}

void Sync(xcb_connection_t* c) noexcept
{
    Answer<xcb_get_input_focus_reply_t>(c, xcb_get_input_focus(c));
}

std::string PropertyText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_connection_t* c = Connection();
    // Far past any property read here, in 32-bit units, so that one request fetches it whole.
    constexpr std::uint32_t Whole = 1 << 20;
    const auto reply = Answer<xcb_get_property_reply_t>(c, xcb_get_property(c, 0, window, property, type, 0, Whole));
    if (!reply || reply->type != type || reply->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

namespace {

// The window manager's check window, which names itself while its window manager lives; one
// that has gone may leave the root's properties behind.
xcb_window_t CheckWindow(xcb_ewmh_connection_t& ewmh)
{
    xcb_window_t check = XCB_WINDOW_NONE, self = XCB_WINDOW_NONE;
    xcb_generic_error_t* error = nullptr;
    const bool named = xcb_ewmh_get_supporting_wm_check_reply(&ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, Root()),
                                                              &check, &error);
    NoteError(std::exchange(error, nullptr));
    if (!named)
        return XCB_WINDOW_NONE;
    // A check window gone with its window manager answers BadWindow.
    const bool lives = xcb_ewmh_get_supporting_wm_check_reply(&ewmh, xcb_ewmh_get_supporting_wm_check(&ewmh, check),
                                                              &self, &error);
    NoteError(error);
    if (!lives)
        return XCB_WINDOW_NONE;
    return self == check ? check : xcb_window_t{XCB_WINDOW_NONE};
}

} // namespace

bool WindowManagerSupports(xcb_atom_t feature)
{
    xcb_ewmh_connection_t& ewmh = Ewmh();
    if (CheckWindow(ewmh) == XCB_WINDOW_NONE)
        return false;
    xcb_ewmh_get_atoms_reply_t supported{};
    xcb_generic_error_t* error = nullptr;
    const bool listed =
        xcb_ewmh_get_supported_reply(&ewmh, xcb_ewmh_get_supported(&ewmh, State().screenNumber), &supported, &error);
    NoteError(error);
    if (!listed)
        return false;
    const bool found = std::find(supported.atoms, supported.atoms + supported.atoms_len, feature) !=
                       supported.atoms + supported.atoms_len;
    xcb_ewmh_get_atoms_reply_wipe(&supported);
    return found;
}

std::string WindowManagerName()
{
    xcb_ewmh_connection_t& ewmh = Ewmh();
    const xcb_window_t check = CheckWindow(ewmh);
    if (check == XCB_WINDOW_NONE)
        return {};
    xcb_ewmh_get_utf8_strings_reply_t name{};
    xcb_generic_error_t* error = nullptr;
    const bool named = xcb_ewmh_get_wm_name_reply(&ewmh, xcb_ewmh_get_wm_name(&ewmh, check), &name, &error);
    NoteError(error);
    if (!named)
        return {};
    std::string text(name.strings, name.strings_len);
    xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    return text;
}

} // namespace forms::x11

namespace forms::platform {

std::string SessionName()
{
    x11::Connection();
    return x11::State().displayName;
}

float TwipsPerPixelX()
{
    return 15;  // 96 dpi, what the Windows build always sees
}

float TwipsPerPixelY()
{
    return 15;
}

} // namespace forms::platform
