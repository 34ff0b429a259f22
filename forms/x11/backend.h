#pragma once
// The X11 backend's one state, and what its parts share with each other; nothing above the
// backend sees this, only its own tests.
#include "forms/platform/input.h"
#include "forms/platform/window.h"
#include "forms/platform/geometry.h"
#include "forms/platform/desktop.h"
#include "forms/timer_schedule.h"
#include "forms/virtual_screen.h"
#include "compositor_pointer.h"
#include "images.h"

#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcbext.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xinput.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace forms::x11 {

using Clock = std::chrono::steady_clock;

struct FreeWithC {
    void operator()(void* p) const noexcept { std::free(p); }
};
// A reply, an error or an event, as libxcb allocates them.
template <class T>
using Owned = std::unique_ptr<T, FreeWithC>;
using Event = Owned<xcb_generic_event_t>;
struct Disconnect {
    void operator()(xcb_connection_t* c) const noexcept { xcb_disconnect(c); }
};
using ConnectionPtr = std::unique_ptr<xcb_connection_t, Disconnect>;

// What a request with a reply came back with: the reply, or the server's error code (BadWindow,
// BadMatch...) when it refused the request, or neither when the connection has failed, so that
// a caller can tell a window gone from a server gone. Reads as the reply itself.
template <class T>
struct Result {
    Owned<T> reply;
    std::uint8_t error = 0;

    explicit operator bool() const noexcept { return reply != nullptr; }
    T* operator->() const noexcept { return reply.get(); }
    T& operator*() const noexcept { return *reply; }
    T* get() const noexcept { return reply.get(); }
    // Neither a reply nor an error: the connection is down.
    bool Lost() const noexcept { return !reply && error == 0; }
};

// An error of the server's with what failed (the request's opcodes, the resource), said on
// stderr while GLIMMERKIN_DEBUG_X is set, whether a caller acts on it or none can, as for a
// request without a reply (server_errors.cpp).
void NoteError(const xcb_generic_error_t& error) noexcept;
// The same for one that libxcb allocated, which it then frees; none may be given.
void NoteError(xcb_generic_error_t* error) noexcept;

// The reply to a request whose cookie is given, or why there is none. One wait for every kind
// of reply.
template <class T, class Cookie>
Result<T> Answer(xcb_connection_t* connection, Cookie cookie) noexcept
{
    xcb_generic_error_t* error = nullptr;
    Result<T> result{Owned<T>(static_cast<T*>(xcb_wait_for_reply(connection, cookie.sequence, &error)))};
    if (error) {
        result.error = error->error_code;
        NoteError(error);
    }
    return result;
}

class FormWindow;

// A form's X window as the backend keeps it. It is listed from its making until it is taken
// down, so that a handle of a window gone is recognised as such.
struct WindowRecord {
    WindowRecord(FormWindow& owner, xcb_window_t window, xcb_gcontext_t context);
    ~WindowRecord();
    WindowRecord(const WindowRecord&) = delete;
    WindowRecord& operator=(const WindowRecord&) = delete;

    // Takes the X window down; the record itself lives on until its owner goes.
    void TakeDown() noexcept;
    bool Live() const noexcept { return live; }

    FormWindow& form;
    const std::uintptr_t handle;  // never the same for two windows, as an address may be
    bool live = true;
    const xcb_window_t id;
    const xcb_gcontext_t gc;
    xcb_colormap_t colormap = XCB_NONE;  // its own, for a visual other than the root's
    std::optional<std::vector<Rect>> shape;  // in the program's pixels; none: the whole window
    bool mapped = false;  // Show has asked for it: the window manager's rules apply from then on
    // Where it was last placed, in root coordinates: what a window manager applies when it maps
    // the window, and so the position while unmapped.
    std::int32_t left = 0, top = 0;
    // The client area in the program's pixels; the X window itself is at least 1 x 1 of the
    // screen's, ServerSide of each.
    std::int32_t width = 0, height = 0;
    bool floating = false;  // above the desktop: unframed, on every workspace, never focused
    // Override-redirect: placed, kept in front and moved by the program alone (windows.cpp).
    bool unmanaged = false;
    unsigned int movedBy = 0;  // the request of the program's last move of it
    // Until when a window manager's first placement of it after mapping is undone.
    std::optional<Clock::time_point> placingUntil;
    std::vector<xcb_atom_t> states;  // _NET_WM_STATE as the window asks for it
    xcb_size_hints_t hints{};
};

// The atoms that libxcb-ewmh does not intern.
struct OwnAtoms {
    xcb_atom_t wmDeleteWindow, wmTakeFocus, motifWmHints;
};

// The last QueryPointer's answer: the pointer on the root and in the window asked of.
struct PointerReply {
    xcb_window_t window = XCB_WINDOW_NONE;
    int rootX = 0, rootY = 0;
    int windowX = 0, windowY = 0;
    bool sameScreen = false;  // else the window's place is not in it
    bool resting = false;     // asked while the raw events were selected: serves until one comes
    Clock::time_point at{};
    unsigned long pass = 0;
    bool askedAhead = false;  // on the second connection (question_ahead.cpp)
    // The left button, which a drag the program does itself watches; none when the question failed.
    std::optional<bool> leftDown{};
};

// The pointer asked on a second connection, to be answered when a tick falls due
// (question_ahead.h).
struct AheadQuestion {
    ConnectionPtr connection;
    bool unavailable = false;  // tried and failed, or the server cannot hold a question
    xcb_sync_counter_t serverTime = XCB_NONE;
    // Raised on the program's connection to let a question that awaits go; how often it was.
    xcb_sync_counter_t release = XCB_NONE;
    std::uint32_t releases = 0;
    struct Question {
        unsigned int sequence;
        xcb_window_t window;
        Clock::time_point due;
    };
    std::optional<Question> awaiting;  // sent behind the Await, its answer not yet taken
};
struct AheadAnswer {
    Owned<xcb_query_pointer_reply_t> reply;
    xcb_window_t window;
};

// What the backend may use of the extensions it can do without, where the server has them.
// All of them, unless a test says otherwise (AllowFeatures).
struct Features {
    bool rawInput = true;       // XInput 2's raw events: a resting pointer is heard of when it moves
    bool questionAhead = true;  // SYNC's Await on SERVERTIME: the next tick's question asked ahead
};

struct Desktop {
    VirtualScreen mapping;
    std::vector<platform::Monitor> monitors;  // in the program's coordinates
};

struct OwnDrag;

// What the last wait learnt of the connection, for the pass that follows it.
enum class Socket { Unknown, Quiet, Readable };

// Everything the backend knows and keeps, made on first use and reached through State().
struct Backend {
    // The connection and what the server told of itself once (connection.cpp).
    ConnectionPtr connection;
    const xcb_screen_t* screen = nullptr;
    int screenNumber = 0;
    std::string displayName;
    OwnAtoms atoms{};
    xcb_ewmh_connection_t ewmh{};
    bool inputShape = false;  // the Shape extension with input shapes (1.1)
    bool randrMonitors = false;  // RandR answers GetMonitors (1.5)
    int randrEvents = 0;  // RandR's first event
    // The session says it is a Wayland one: the server is XWayland, and a compositor decides
    // what shows where (windows.cpp, drag.cpp, compositor_pointer.cpp).
    bool waylandSession = false;
    // A compositing manager owns _NET_WM_CM_S<screen>: the windows' visual may have alpha.
    bool composited = false;
    std::optional<WindowVisual> visual;  // FormVisual (images.cpp)

    // What the backend may use of what the server has (tests use less).
    Features allowed;
    // XInput 2's raw events (pointer.cpp): asked of the server once, when first needed.
    bool rawInputKnown = false, rawInput = false, rawTouch = false;
    std::uint8_t rawInputOpcode = 0;
    // The buttons' raw releases, heard while a window manager moves a window (drag.cpp).
    bool hearingReleases = false;
    unsigned long buttonReleases = 0;

    // What was said of a failure (server_errors.cpp). The line that the display does not answer
    // is made before the deadline is set, as its signal handler may only write it.
    bool saidCannotOpen = false;
    char noAnswerLine[600] = {};
    std::size_t noAnswerLength = 0;
    // GLIMMERKIN_DEBUG_X is set: every error of the server's is said, with what failed.
    std::optional<bool> sayErrors;

    // The desktop, once read (desktop.cpp), and the atom of the current desktop's work area on
    // each monitor, where the window manager publishes one.
    std::optional<Desktop> desktop;
    xcb_atom_t monitorWorkAreas = XCB_ATOM_NONE;
    // The others' windows on the root are heard of: a window of ours keeps itself in front.
    bool watchingStacking = false;

    // The pointer's last answer and whether its raw events are listened for (pointer.cpp).
    std::optional<PointerReply> lastPointer;
    std::optional<Point> previousPointer;  // found there again, the pointer rests
    unsigned long pass = 0;
    bool quietPass = false;
    bool listening = false;
    AheadQuestion ahead;
    CompositorLink compositor;  // a Wayland session's pointer from the compositor (compositor_pointer.cpp)

    // The drag the program does itself, while one runs (drag.cpp), and the passes of its loop:
    // a drag held still must cost what a rest costs.
    OwnDrag* drag = nullptr;
    unsigned long dragPasses = 0;

    // The loop (event_loop.cpp).
    Event peeked;  // taken from libxcb's queue to learn whether there was one; handled next
    // Every window's timers. What the program does besides reading places and the pointer, and
    // each event handled, ends their rests.
    TimerSchedule timers;
    Socket seen = Socket::Unknown;
    std::int32_t handlerScopes = 0;
    std::vector<std::unique_ptr<FormWindow>> retired;

    // The window that owns the selection of the running copy, and the selection (single_copy.cpp).
    xcb_window_t copyMark = XCB_WINDOW_NONE;
    xcb_atom_t copySelection = XCB_ATOM_NONE;
    xcb_atom_t copyShow = XCB_ATOM_NONE;  // a later start's request to show the windows

    // The windows there are now, in the order they were made (windows.cpp).
    std::vector<WindowRecord*> windows;
    std::uintptr_t lastHandle = 0;
    std::uint32_t lastImageHandle = 0;  // pictures' handles (images.cpp)
};

Backend& State() noexcept;

// connection.cpp
// Opened on first use; raises forms::Error when there is no display to open.
xcb_connection_t* Connection();
// Null while nothing has opened the connection: flushing and waiting need no display.
xcb_connection_t* OpenedConnection() noexcept;
const xcb_screen_t& ServerScreen();
xcb_window_t Root();
// The EWMH atoms and requests, once the connection is open.
xcb_ewmh_connection_t& Ewmh();
const OwnAtoms& Atoms();
// From now on the backend uses no more of the server's extensions than `allowed`; what it
// uses beyond is let go at once. For the tests: the server as one without them.
void AllowFeatures(Features allowed) noexcept;
// Waits until the server has carried out every request made so far.
void Sync(xcb_connection_t* connection) noexcept;
// A property of 8-bit items as text; empty when the window has none of that type or is gone.
std::string PropertyText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
// Whether a window manager runs now and says it does what the atom names.
bool WindowManagerSupports(xcb_atom_t feature);
// The name the running window manager gives itself; empty without one.
std::string WindowManagerName();

// server_errors.cpp: the server's errors, and a display that cannot be opened, does not answer
// or has gone.
// Says that the display cannot be opened, once, and raises forms::Error.
[[noreturn]] void CannotOpen(const std::string& name, int error, const char* reason = nullptr);
// A server that takes the connection but never answers would hold the program for good: while
// this lives, 10 s without an answer raise SIGALRM, whose handler writes one line on stderr
// (the display does not answer) and ends the program with status 1.
class AnswerDeadline {
public:
    explicit AnswerDeadline(const std::string& name) noexcept;
    ~AnswerDeadline();
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;

private:
    struct sigaction saved_ {};
};
// Once the server has gone, says so and ends the program: libxcb would leave the connection
// readable for good, and the loop would never sleep again.
void EndIfDisconnected(xcb_connection_t* connection) noexcept;

// windows.cpp
WindowRecord* FindRecord(std::uintptr_t handle) noexcept;
WindowRecord* FindRecordOf(xcb_window_t id) noexcept;
// A form's window, unmapped, with everything a window manager reads when it maps it.
std::unique_ptr<WindowRecord> CreateRecord(FormWindow& form, const platform::WindowKind& kind, std::int32_t left,
                                           std::int32_t top, std::int32_t width, std::int32_t height);
// The protocol carries positions in 16 bits and sizes in 15: beyond, they would wrap.
std::int32_t Coordinate(std::int32_t value) noexcept;
std::int32_t Side(std::int32_t value) noexcept;
// A side of the program's as the X window has it: in screen pixels, at least 1.
std::int32_t ServerSide(std::int32_t side);
// In the program's coordinates (the desktop's mapping).
void MoveRecord(WindowRecord& window, std::int32_t left, std::int32_t top);
void ResizeRecord(WindowRecord& window, std::int32_t width, std::int32_t height);
// In root coordinates.
void MoveOnServer(WindowRecord& window, std::int32_t x, std::int32_t y);
// Shows the window where it was placed. Told of its first moves (Placed), puts it back there
// once should the window manager put it elsewhere.
void MapRecord(WindowRecord& window);
void Placed(WindowRecord& window);
// Its ConfigureNotify: where another client has put an override-redirect one, then Placed.
void Configured(WindowRecord& window, const xcb_generic_event_t& event);
// The outer rectangle in the program's coordinates: asked of the server once the window is mapped.
Rect RecordRect(const WindowRecord& window);
// The same place in root coordinates.
Point ServerCorner(const WindowRecord& window);
// Adds to _NET_WM_STATE, and asks the window manager for it once the window is mapped.
void AddState(WindowRecord& window, xcb_atom_t state);
// Above every window that is not itself topmost.
void MakeTopmost(WindowRecord& window);
// Another client's managed window mapped or restacked on the root: the windows that keep
// themselves in front go above it again. False for any other event.
bool KeepInFront(const xcb_generic_event_t& event);
// The mapped windows above all others, each where the reach rule wants it.
void ShowInFront();

// form_window.cpp: what the loop and the desktop ask of a form's window.
void Dispatch(WindowRecord& window, const xcb_generic_event_t& event);
void ClientResized(WindowRecord& window);
void RaiseTimer(WindowRecord& window, std::uintptr_t id);
// Sends the window's shape to the server again, as at a new scale.
void ApplyShape(WindowRecord& window);

// desktop.cpp: the virtual screen over the root window. Read when first asked for and again
// when RandR, the window manager or a change of the X resources tells of a change, never on a tick.
const VirtualScreen& Mapping();
// An event for the root window: a change of the monitors or the work area renews the desktop and
// brings back any window left on no monitor. False when the event is of no such kind.
bool HandleDesktopEvent(const xcb_generic_event_t& event);
// From now on the others' windows being mapped and restacked on the root are heard of, too.
void WatchStacking();
// Each mapped window whose face no monitor's work area shows comes into the nearest one.
void BringBackWindows();

// pointer.cpp. The pointer and the windows' places from as few questions to the server as will
// do: a reply serves the rest of the loop's pass, and while the pointer rests (XI2 raw events
// tell when it moves) and no window has moved, serves on, but the server is asked at least every
// RestingReplyLife, since a pointer warped by another client makes no raw event.
inline constexpr auto RestingReplyLife = std::chrono::milliseconds(500);
static_assert(TimerSchedule::LookEvery < RestingReplyLife, "resting ticks look before a resting reply expires");
// The pointer in root coordinates.
Point ServerPointer(xcb_connection_t* connection);
// The client area's corner of a mapped window in root coordinates, from the pointer's reply;
// nothing when the pointer is on another screen, where the reply does not say.
std::optional<Point> CornerFromPointer(const WindowRecord& window);
// The pointer asked now, to be answered when a tick falls due (question_ahead.h), of the
// window a tick's question would be asked of.
void AskPointerAhead(Clock::time_point due) noexcept;
// Raw events are no longer listened for, should they be.
void StopListening() noexcept;
// Told by the loop that a pass begins; `quiet` when nothing has come from the server since it
// last looked, so that a resting reply needs no look at the connection.
void BeginPass(bool quiet) noexcept;
// Learns from an event what it tells of the pointer and the windows' places; true when it was
// for the pointer alone (an XI2 raw event), which no window handles.
bool HeardByPointer(const xcb_generic_event_t& event) noexcept;
// A window has moved or changed how it shows: its place must be asked again.
void ForgetWindowPlaces() noexcept;
// The buttons' releases heard from now on as raw events, which come whoever holds a grab, and
// counted in buttonReleases; false where the server has no XInput 2.
bool HearButtonReleases(bool on) noexcept;

// drag.cpp
// Moves the window with the pointer while the left button is down; returns once it is up, or
// the drag has lost its grab.
void DragRecord(WindowRecord& window);
// While the program drags a window itself, the loop hands it each event first: true when the
// event was the drag's alone (the pointer's motion and the button's release under its grab).
bool HeardByDrag(const xcb_generic_event_t& event) noexcept;

// single_copy.cpp
// An event for the window that marks the running copy: another client taking its selection or
// destroying the window ends the program; a request for the selection is refused. False for any
// other event.
bool HandleSingleCopyEvent(const xcb_generic_event_t& event);

// event_loop.cpp
// Something was done that a resting timer's tick would not do again.
inline void Acted() noexcept
{
    State().timers.NoteChange();
}
// The next event: from those read already, or when `read`, from the connection too.
Event NextEvent(xcb_connection_t* connection, bool read) noexcept;
bool EventWaiting(xcb_connection_t* connection) noexcept;
// The event's type, whether the server made it or a client sent it.
std::uint8_t EventType(const xcb_generic_event_t& event) noexcept;
// The window the event is for; none for an error or an event of another kind.
xcb_window_t EventWindow(const xcb_generic_event_t& event) noexcept;
// Handles every X event that has arrived, without waiting for more.
void DispatchEvents();
// Raises each timer that is due, once, however many ticks it has missed.
void RaiseDueTimers();
// When the first of the running timers falls due next; nothing while none runs.
std::optional<Clock::time_point> EarliestDue() noexcept;
// Sends what is buffered, then sleeps until an event arrives, a timer falls due or `longest`
// has passed.
void Wait(std::optional<Clock::duration> longest);

// While the loop runs a handler, what the handler takes down is freed only once it returns,
// so that the loop never touches freed memory. Scopes nest; the outermost frees.
class HandlerScope {
public:
    HandlerScope() noexcept;
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};
// Frees the form window now, or when the outermost handler scope ends.
void Retire(std::unique_ptr<FormWindow> form) noexcept;

} // namespace forms::x11
