// Moving a window with the pointer while the left button is down, as a caption drag does: by
// the window manager where it moves windows for clients, else by the program itself under a
// grab of the pointer, with the loop running on meanwhile.
#include "backend.h"

namespace forms::x11 {

// The drag the program does itself, as the loop's events tell of it.
struct OwnDrag {
    xcb_window_t window;
    int x = 0, y = 0;  // the pointer on the root
    bool leftDown = true;
    // The window was unmapped or reparented: the server has ended the grab, and core X says so
    // to nobody (it has no GrabBroken), so the release will not come here.
    bool grabLost = false;
};

namespace {

constexpr std::uint8_t LeftButton = 1;
// How often the pointer and the button are looked at where nothing tells of them: the program
// moving the window without a grab, or a window manager moving it (its grab takes the release)
// on a server without XInput 2.
constexpr auto PollInterval = std::chrono::milliseconds(15);
// Otherwise the button is looked at too, at least this often: the server also ends a grab whose
// window an ancestor's unmapping hides, and tells nobody, and a window manager may never start
// the move. The ticks' answers, which a rest still asks for every RestingQuestion, tell of it
// mostly, and cost no wake-up of their own.
constexpr auto ButtonCheck = std::chrono::seconds(1);

struct Hand {
    int x = 0, y = 0;  // on the root
    bool leftDown = false;
};

// Where the pointer is on the root and whether the left button is down, asked now.
Hand PointerAndButton(xcb_connection_t* c)
{
    const auto reply = Answer<xcb_query_pointer_reply_t>(c, xcb_query_pointer(c, Root()));
    if (!reply) {
        if (reply.Lost())
            EndIfDisconnected(c);
        return {};
    }
    return {reply->root_x, reply->root_y, (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0};
}

// What a tick's question has told of the left button since `since`, if one has.
std::optional<bool> AnsweredSince(Clock::time_point since) noexcept
{
    const std::optional<PointerReply>& last = State().lastPointer;
    if (last && last->at > since && last->leftDown)
        return last->leftDown;
    return std::nullopt;
}

Clock::duration Until(Clock::time_point when) noexcept
{
    return std::max<Clock::duration>(when - Clock::now(), Clock::duration::zero());
}

// The buttons' raw releases are heard while the window manager moves the window.
class HearingReleases {
public:
    HearingReleases() noexcept : on_(HearButtonReleases(true)) {}
    ~HearingReleases() { HearButtonReleases(false); }
    HearingReleases(const HearingReleases&) = delete;
    HearingReleases& operator=(const HearingReleases&) = delete;
    bool On() const noexcept { return on_; }

private:
    bool on_;
};

void MoveByWindowManager(WindowRecord& window, xcb_connection_t* c, const Hand& start)
{
    Backend& b = State();
    const HearingReleases hearing;
    const auto item = [](int value) { return static_cast<std::uint32_t>(value); };
    // Where the drag began, a move, with the left button, from an application.
    xcb_ewmh_request_wm_moveresize(&b.ewmh, b.screenNumber, window.id, item(start.x), item(start.y),
                                   XCB_EWMH_WM_MOVERESIZE_MOVE, XCB_BUTTON_INDEX_1, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    Clock::time_point checked = Clock::now();
    unsigned long releases = b.buttonReleases;
    for (;;) {
        DispatchEvents();
        RaiseDueTimers();
        if (!window.Live())
            return;
        const Clock::time_point now = Clock::now();
        if (const std::optional<bool> down = AnsweredSince(checked); down && b.buttonReleases == releases) {
            checked = now;
            if (!*down)
                return;
        } else if (!hearing.On() || b.buttonReleases != releases || now - checked >= ButtonCheck) {
            checked = now;
            releases = b.buttonReleases;
            if (!PointerAndButton(c).leftDown)
                return;
        }
        Wait(hearing.On() ? Until(checked + ButtonCheck) : Clock::duration(PollInterval));
    }
}

bool GrabPointer(xcb_connection_t* c, xcb_window_t window)
{
    const auto reply = Answer<xcb_grab_pointer_reply_t>(
        c,
        xcb_grab_pointer(c, 0, window, XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_WINDOW_NONE, XCB_CURSOR_NONE, XCB_CURRENT_TIME));
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

// The drag is heard of while it runs, and the grab let go however it ends.
class DragScope {
public:
    DragScope(OwnDrag& drag, xcb_connection_t* c, bool grabbed) noexcept
        : previous_(std::exchange(State().drag, &drag)), connection_(c), grabbed_(grabbed)
    {
    }
    ~DragScope()
    {
        State().drag = previous_;
        if (grabbed_)
            xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    DragScope(const DragScope&) = delete;
    DragScope& operator=(const DragScope&) = delete;

private:
    OwnDrag* previous_;
    xcb_connection_t* connection_;
    bool grabbed_;
};

// XWayland under mutter keeps its pointer where a drag's press was, for every other client and
// for the next press, until the pointer next moves: a double-click right after the drag would
// miss the face. The compositor ignores a warp, which only tells XWayland where the pointer is.
void PointerBackWhereDragEnded(xcb_connection_t* c, const Backend& b, const OwnDrag& drag) noexcept
{
    if (b.waylandSession)
        xcb_warp_pointer(c, XCB_WINDOW_NONE, Root(), 0, 0, 0, 0, static_cast<std::int16_t>(drag.x),
                         static_cast<std::int16_t>(drag.y));
}

// Without a window manager the window follows the pointer itself, from where it was when the
// drag began; of the motion that has piled up, only the latest counts. The loop's passes go on
// as at rest, so that a drag held still sleeps as a rest does.
void MoveByItself(WindowRecord& window, xcb_connection_t* c, const Hand& start)
{
    Backend& b = State();
    const Point origin = ServerCorner(window);
    const bool grabbed = GrabPointer(c, window.id);
    // A release just before the grab shows only in the button state; without a grab, nothing else
    // tells of the pointer.
    const Hand first = PointerAndButton(c);
    OwnDrag drag{window.id, first.x, first.y, first.leftDown};
    const DragScope scope(drag, c, grabbed);
    Clock::time_point checked = Clock::now();
    Point placed{start.x, start.y};
    for (;;) {
        ++b.dragPasses;
        DispatchEvents();
        if (!window.Live())
            return;
        const Clock::time_point now = Clock::now();
        if (const std::optional<bool> down = AnsweredSince(checked); grabbed && down) {
            checked = now;
            drag.leftDown = drag.leftDown && *down;
        } else if (!grabbed || now - checked >= ButtonCheck) {
            const Hand hand = PointerAndButton(c);
            checked = now;
            drag.x = hand.x;
            drag.y = hand.y;
            drag.leftDown = drag.leftDown && hand.leftDown;
        }
        if (drag.x != placed.x || drag.y != placed.y) {
            MoveOnServer(window, origin.x + (drag.x - start.x), origin.y + (drag.y - start.y));
            placed = Point{drag.x, drag.y};
        }
        if (drag.grabLost)
            return;
        if (!drag.leftDown) {
            PointerBackWhereDragEnded(c, b, drag);
            return;
        }
        RaiseDueTimers();
        if (!window.Live())
            return;
        Wait(grabbed ? Until(checked + ButtonCheck) : Clock::duration(PollInterval));
    }
}

} // namespace

bool HeardByDrag(const xcb_generic_event_t& event) noexcept
{
    OwnDrag* drag = State().drag;
    if (!drag || EventWindow(event) != drag->window)
        return false;
    switch (EventType(event)) {
    case XCB_MOTION_NOTIFY: {
        const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
        drag->x = motion.root_x;
        drag->y = motion.root_y;
        return true;
    }
    case XCB_BUTTON_RELEASE: {
        const auto& release = reinterpret_cast<const xcb_button_release_event_t&>(event);
        if (release.detail == LeftButton) {
            drag->x = release.root_x;
            drag->y = release.root_y;
            drag->leftDown = false;
        }
        return true;
    }
    case XCB_UNMAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
        drag->grabLost = true;
        return false;  // the window's own business as well
    default:
        return false;
    }
}

void DragRecord(WindowRecord& window)
{
    xcb_connection_t* c = State().connection.get();
    window.placingUntil.reset();  // the user moves it from here on
    // The press's own grab would keep the pointer from a window manager.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    const Hand start = PointerAndButton(c);
    if (!start.leftDown)
        return;
    // A handler during the drag may close the window: it stays readable until the drag ends.
    const HandlerScope scope;
    if (!window.unmanaged && WindowManagerSupports(Ewmh()._NET_WM_MOVERESIZE))
        MoveByWindowManager(window, c, start);
    else
        MoveByItself(window, c, start);
}

} // namespace forms::x11
