// One copy of the program for each user on each X server, whatever the environment says: the
// running copy owns a selection named for the program and the user, as a manager owns its
// selection in ICCCM's conventions, through a window of its own. A selection rather than a file:
// the server gives it up as the copy's connection closes, however the copy ends, and no folder
// of the environment's choosing has a say. A later start finds the running copy's window as the
// selection's owner.
#include "backend.h"

#include "forms/errors.h"
#include "forms/file_names.h"
#include "forms/platform/events.h"
#include "forms/platform/program.h"
#include "forms/platform/report.h"
#include "forms/platform/text.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace forms::x11 {

namespace {

template <class Kind>
const Kind& As(const xcb_generic_event_t& event) noexcept
{
    return reinterpret_cast<const Kind&>(event);
}

// The program's name counts, not its folder nor the case of its letters: copies started from
// elsewhere count too. Without its own path, the name it was started by.
std::string ProgramAtomName()
{
    std::wstring name;
    try {
        name = NameWithoutExtension(platform::ExecutableFile(), L"/");
    } catch (const Error&) {
        name = NameWithoutExtension(FromAnsi(program_invocation_short_name), L"/");
    }
    return "_" + ToAnsi(UpperCase(name));
}

[[noreturn]] void Refuse(const std::string& why)
{
    platform::Complain("cannot make sure that only one copy runs on display " + State().displayName + ": " + why);
    throw Error("cannot check for another copy");
}

void Check(xcb_connection_t* c, xcb_void_cookie_t cookie, const std::string& what)
{
    if (const Owned<xcb_generic_error_t> error{xcb_request_check(c, cookie)})
        Refuse(what + " failed (X error " + std::to_string(error->error_code) + ")");
}

xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* c, const std::string& name)
{
    return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
}

xcb_atom_t Named(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie, const std::string& name)
{
    const auto named = Answer<xcb_intern_atom_reply_t>(c, cookie);
    if (!named)
        Refuse("cannot name the atom " + name);
    return named->atom;
}

// The running copy's windows come to the front and into reach: what a user who starts the
// program again wants to see. Any client could ask it; it shows only what runs already.
void AskToShow(xcb_connection_t* c, xcb_window_t owner, xcb_atom_t show, xcb_timestamp_t time)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = owner;
    message.type = show;
    message.data.data32[0] = time;
    // No mask: the event goes to the client that made the window.
    xcb_send_event(c, 0, owner, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
}

// Nobody else's requests come between the question whether a copy runs and the answer's taking
// effect: two copies started at once cannot both find the selection free.
class ServerGrab {
public:
    explicit ServerGrab(xcb_connection_t* c) noexcept : c_(c) { xcb_grab_server(c); }
    ~ServerGrab()
    {
        xcb_ungrab_server(c_);
        xcb_flush(c_);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    xcb_connection_t* c_;
};

xcb_window_t Owner(xcb_connection_t* c, xcb_atom_t selection)
{
    const auto reply = Answer<xcb_get_selection_owner_reply_t>(c, xcb_get_selection_owner(c, selection));
    if (!reply)
        Refuse("the server does not say who owns the selection");
    return reply->owner;
}

// The server's time now, as ICCCM would have a selection taken with: from the change of a
// property of our own window. The copy's process id is what the window holds.
xcb_timestamp_t ServerTime(xcb_connection_t* c, xcb_window_t mark)
{
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    Check(c,
          xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, mark, Ewmh()._NET_WM_PID, XCB_ATOM_CARDINAL, 32, 1,
                                      &pid),
          "marking the copy's window");
    for (;;) {
        Event event(xcb_wait_for_event(c));
        if (!event) {
            EndIfDisconnected(c);
            Refuse("no answer from the server");
        }
        if (EventType(*event) == XCB_PROPERTY_NOTIFY && As<xcb_property_notify_event_t>(*event).window == mark)
            return As<xcb_property_notify_event_t>(*event).time;
        // An error of an earlier request is said as the loop would; any other event is the loop's,
        // kept for it. Before any window of the program's is made, nothing is selected that could
        // send a second one meanwhile.
        Backend& b = State();
        if (event->response_type == 0)
            NoteError(reinterpret_cast<const xcb_generic_error_t&>(*event));
        else if (!b.peeked)
            b.peeked = std::move(event);
    }
}

bool AnotherCopyOwnsTheSelection()
{
    xcb_connection_t* c = Connection();
    Backend& b = State();
    const std::string program = ProgramAtomName();
    const std::string name = program + "_U" + std::to_string(getuid()), showName = program + "_SHOW";
    const xcb_intern_atom_cookie_t selectionCookie = AskAtom(c, name), showCookie = AskAtom(c, showName);
    const xcb_atom_t selection = Named(c, selectionCookie, name);
    const xcb_atom_t show = Named(c, showCookie, showName);
    const xcb_window_t mark = xcb_generate_id(c);
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    Check(c,
          xcb_create_window_checked(c, 0, mark, Root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values),
          "making the copy's window");
    // A copy that took the selection after our time and has ended since leaves it free but not
    // to be had with that time: then again, with a later one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const xcb_timestamp_t time = ServerTime(c, mark);
        const ServerGrab grab(c);
        xcb_window_t owner = Owner(c, selection);
        if (owner == XCB_WINDOW_NONE) {
            const xcb_void_cookie_t taken = xcb_set_selection_owner_checked(c, mark, selection, time);
            owner = Owner(c, selection);
            Check(c, taken, "taking the selection " + name);
        }
        if (owner == mark) {
            b.copyMark = mark;
            b.copySelection = selection;
            b.copyShow = show;
            return false;
        }
        if (owner != XCB_WINDOW_NONE) {
            AskToShow(c, owner, show, time);
            xcb_destroy_window(c, mark);
            // Carried out before this copy says so and ends.
            Sync(c);
            platform::Say("another copy is already running on display " + b.displayName +
                          "; its window is brought to the front");
            return true;
        }
    }
    Refuse("the selection " + name + " cannot be taken");
}

// Nothing is handed over through the selection: a request for it is refused, as ICCCM asks.
void RefuseConversion(xcb_connection_t* c, const xcb_selection_request_event_t& request)
{
    xcb_selection_notify_event_t answer{};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request.time;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.property = XCB_ATOM_NONE;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
}

} // namespace

bool HandleSingleCopyEvent(const xcb_generic_event_t& event)
{
    Backend& b = State();
    if (b.copyMark == XCB_WINDOW_NONE)
        return false;
    // What another client sends in the server's name proves nothing.
    const bool sent = (event.response_type & 0x80) != 0;
    switch (EventType(event)) {
    case XCB_SELECTION_CLEAR:
        if (sent || As<xcb_selection_clear_event_t>(event).owner != b.copyMark)
            return false;
        // Another client has taken the selection: as a manager replaced does, this copy gives
        // way, and leaves the settings file as it is.
        platform::Say("another program took over as the copy running on display " + b.displayName + "; this one ends");
        platform::Exit();
    case XCB_DESTROY_NOTIFY:
        if (sent || As<xcb_destroy_notify_event_t>(event).window != b.copyMark)
            return false;
        // With its window the selection is gone too: nothing would keep a second copy from starting.
        platform::Complain("another client destroyed the window that keeps a second copy from starting on display " +
                           b.displayName);
        platform::Exit();
    case XCB_SELECTION_REQUEST:
        if (As<xcb_selection_request_event_t>(event).owner != b.copyMark)
            return false;
        RefuseConversion(b.connection.get(), As<xcb_selection_request_event_t>(event));
        return true;
    case XCB_CLIENT_MESSAGE: {
        const auto& message = As<xcb_client_message_event_t>(event);
        if (message.window != b.copyMark)
            return false;
        if (message.type == b.copyShow && message.format == 32)
            ShowInFront();
        return true;
    }
    case XCB_PROPERTY_NOTIFY: return As<xcb_property_notify_event_t>(event).window == b.copyMark;
    default: return false;
    }
}

} // namespace forms::x11

namespace forms::platform {

bool AnotherCopyRuns()
{
    return x11::AnotherCopyOwnsTheSelection();
}

} // namespace forms::platform
