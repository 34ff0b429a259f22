#include "window_drag.h"

#include "desktop.h"
#include "display.h"
#include "event_loop.h"
#include "pointer.h"

namespace forms::x11 {

namespace {

// _NET_WM_MOVERESIZE's direction for a move.
constexpr long MoveDirection = 8;
// How often the button is looked at while a window manager moves the window: its release goes
// to the window manager's grab, not to us.
constexpr auto PollInterval = std::chrono::milliseconds(15);

struct Pointer {
    int x = 0, y = 0;
    bool held = false;  // the left button
};

Pointer QueryPointer(Display* display)
{
    Window root = None, child = None;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &mask);
    return {x, y, (mask & Button1Mask) != 0};
}

void MoveByWindowManager(HWND__* window, Display* display, const Pointer& start)
{
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window->id;
    request.xclient.message_type = Atoms().netWmMoveResize;
    request.xclient.format = 32;
    request.xclient.data.l[0] = start.x;
    request.xclient.data.l[1] = start.y;
    request.xclient.data.l[2] = MoveDirection;
    request.xclient.data.l[3] = Button1;
    request.xclient.data.l[4] = 1;  // from an application
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    for (;;) {
        DispatchPending();
        RaiseDueTimers();
        if (!window->Live() || !QueryPointer(display).held)
            return;
        WaitForWork(PollInterval);
    }
}

// Without a window manager the window follows the pointer's motion itself, from where it was
// when the drag began; of the motion that has piled up, only the latest counts.
void MoveByItself(HWND__* window, Display* display, const Pointer& start)
{
    const POINT origin = ServerCorner(*window);
    const bool grabbed = XGrabPointer(display, window->id, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                                      GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    // A release just before the grab shows only in the button state; without a grab, nothing else
    // tells of the pointer.
    Pointer latest = QueryPointer(display);
    Pointer placed = start;
    for (;;) {
        bool heard = false;
        while (grabbed && latest.held && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MotionNotify && event.xmotion.window == window->id) {
                latest = {event.xmotion.x_root, event.xmotion.y_root, true};
                heard = true;
            } else if (event.type == ButtonRelease && event.xbutton.window == window->id) {
                if (event.xbutton.button == Button1)
                    latest = {event.xbutton.x_root, event.xbutton.y_root, false};
                heard = true;
            } else if (HeardByPointer(event)) {
            } else if (HWND__* target = FindWindow(event.xany.window)) {
                Dispatch(*target, event);
                if (!window->Live())
                    return;
            } else {
                HandleDesktopEvent(event);
            }
        }
        if (!grabbed && !heard)
            latest = QueryPointer(display);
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
        XUngrabPointer(display, CurrentTime);
    XFlush(display);
}

} // namespace

void DragWindow(HWND__& window)
{
    Display* display = window.display;
    window.placingUntil.reset();  // the user moves it from here on
    // The press's own grab would keep the pointer from a window manager.
    XUngrabPointer(display, CurrentTime);
    const Pointer start = QueryPointer(display);
    if (!start.held)
        return;
    // A handler during the drag may close the window: it stays readable until the drag ends.
    const HandlerScope scope;
    if (WindowManagerSupports(Atoms().netWmMoveResize))
        MoveByWindowManager(&window, display, start);
    else
        MoveByItself(&window, display, start);
}

} // namespace forms::x11
