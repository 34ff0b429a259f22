#include "window_drag.h"

#include "desktop.h"
#include "display.h"
#include "events.h"
#include "event_loop.h"
#include "pointer.h"
#include "window_manager.h"

namespace forms::x11 {

namespace {

// _NET_WM_MOVERESIZE's direction for a move.
constexpr std::uint32_t MoveDirection = 8;
constexpr std::uint32_t LeftButton = 1;
// How often the button is looked at while a window manager moves the window: its release goes
// to the window manager's grab, not to us.
constexpr auto PollInterval = std::chrono::milliseconds(15);

struct Pointer {
    int x = 0, y = 0;
    bool held = false;  // the left button
};

Pointer QueryPointer(xcb_connection_t* c)
{
    const auto reply = Answer<xcb_query_pointer_reply_t>(c, xcb_query_pointer(c, Root()));
    if (!reply)
        return {};
    return {reply->root_x, reply->root_y, (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0};
}

void MoveByWindowManager(HWND__* window, xcb_connection_t* c, const Pointer& start)
{
    const auto item = [](int value) { return static_cast<std::uint32_t>(value); };
    // Where the drag began, a move, with the left button, from an application.
    SendToWindowManager(c, window->id, Atoms().netWmMoveResize,
                        {item(start.x), item(start.y), MoveDirection, LeftButton, 1});
    for (;;) {
        DispatchPending();
        RaiseDueTimers();
        if (!window->Live() || !QueryPointer(c).held)
            return;
        WaitForWork(PollInterval);
    }
}

// Without a window manager the window follows the pointer's motion itself, from where it was
// when the drag began; of the motion that has piled up, only the latest counts.
bool GrabPointer(xcb_connection_t* c, xcb_window_t window)
{
    const auto reply = Answer<xcb_grab_pointer_reply_t>(
        c,
        xcb_grab_pointer(c, 0, window, XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME));
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void MoveByItself(HWND__* window, xcb_connection_t* c, const Pointer& start)
{
    const POINT origin = ServerCorner(*window);
    const bool grabbed = GrabPointer(c, window->id);
    // A release just before the grab shows only in the button state; without a grab, nothing else
    // tells of the pointer.
    Pointer latest = QueryPointer(c);
    Pointer placed = start;
    for (;;) {
        bool heard = false;
        while (grabbed && latest.held) {
            const Event event = NextEvent(c, true);
            if (!event)
                break;
            const std::uint8_t type = EventType(*event);
            const xcb_window_t target = EventWindow(*event);
            if (type == XCB_MOTION_NOTIFY && target == window->id) {
                const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(*event);
                latest = {motion.root_x, motion.root_y, true};
                heard = true;
            } else if (type == XCB_BUTTON_RELEASE && target == window->id) {
                const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(*event);
                if (release.detail == LeftButton)
                    latest = {release.root_x, release.root_y, false};
                heard = true;
            } else if (HeardByPointer(*event)) {
            } else if (HWND__* form = FindWindow(target)) {
                Dispatch(*form, *event);
                if (!window->Live())
                    return;
            } else {
                HandleDesktopEvent(*event);
            }
        }
        if (!grabbed && !heard)
            latest = QueryPointer(c);
        if (latest.x != placed.x || latest.y != placed.y) {
            MoveWindowOnServer(*window, origin.x + (latest.x - start.x), origin.y + (latest.y - start.y));
            placed = latest;
        }
        if (!latest.held)
            break;
        if (!grabbed)
            DispatchPending();
        RaiseDueTimers();
        if (!window->Live())
            return;
        WaitForWork(grabbed ? std::nullopt : std::optional<Clock::duration>(PollInterval));
    }
    if (grabbed)
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_flush(c);
}

} // namespace

void DragWindow(HWND__& window)
{
    xcb_connection_t* c = window.connection;
    window.placingUntil.reset();  // the user moves it from here on
    // The press's own grab would keep the pointer from a window manager.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    const Pointer start = QueryPointer(c);
    if (!start.held)
        return;
    // A handler during the drag may close the window: it stays readable until the drag ends.
    const HandlerScope scope;
    if (WindowManagerSupports(Atoms().netWmMoveResize))
        MoveByWindowManager(&window, c, start);
    else
        MoveByItself(&window, c, start);
}

} // namespace forms::x11
