// The forms' X windows: making them with everything a window manager reads, and placing,
// sizing, showing and stacking them.
#include "backend.h"

#include "forms/errors.h"
#include "forms/image_files.h"
#include "forms/platform/text.h"
#include "forms/posix/resources.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <unistd.h>

namespace forms::x11 {

namespace {

// How long after mapping a window manager may still be placing a window.
constexpr auto PlacingTime = std::chrono::seconds(1);

// Window managers and desktop files know the program by this: WM_CLASS's instance and class,
// each ended by a zero (the literal's own ends the second).
constexpr char ClassNames[] = "glimmerkin\0glimmerkin";
// _NET_WM_DESKTOP for a window on all of them.
constexpr std::uint32_t AllDesktops = 0xFFFFFFFF;

// _MOTIF_WM_HINTS: which of the frame's parts and which of the window manager's actions the
// window wants. No library writes it; every window manager reads it alike.
namespace motif {
constexpr std::uint32_t Functions = 1, Decorations = 2;
constexpr std::uint32_t FunctionResize = 2, FunctionMove = 4, FunctionMinimize = 8, FunctionMaximize = 16,
                        FunctionClose = 32;
constexpr std::uint32_t DecorBorder = 2, DecorResizeHandle = 4, DecorTitle = 8, DecorMenu = 16,
                        DecorMinimize = 32, DecorMaximize = 64;
} // namespace motif

// What a window manager reads of the window's place and size. The place counts only until
// the window is mapped; the run time follows no size a window manager might choose, so it asks
// for none other than its own.
void WriteSizeHints(WindowRecord& window)
{
    xcb_size_hints_t& hints = window.hints;
    const std::int32_t width = ServerSide(window.width), height = ServerSide(window.height);
    hints.flags |= XCB_ICCCM_SIZE_HINT_P_SIZE;
    hints.width = width;
    hints.height = height;
    xcb_icccm_size_hints_set_min_size(&hints, width, height);
    xcb_icccm_size_hints_set_max_size(&hints, width, height);
    if (!window.mapped) {
        hints.flags |= XCB_ICCCM_SIZE_HINT_US_POSITION | XCB_ICCCM_SIZE_HINT_P_POSITION;
        hints.x = window.left;
        hints.y = window.top;
    }
    xcb_icccm_set_wm_normal_hints(State().connection.get(), window.id, &hints);
}

unsigned int Configure(const WindowRecord& window, std::uint16_t mask,
                       std::initializer_list<std::uint32_t> values) noexcept
{
    return xcb_configure_window(State().connection.get(), window.id, mask, std::data(values)).sequence;
}

std::uint32_t Wire(std::int32_t value) noexcept
{
    return static_cast<std::uint32_t>(value);  // the server reads it back as signed
}

void SetNames(xcb_connection_t* c, xcb_window_t window, const wchar_t* caption, bool takesFocus)
{
    const std::wstring text = caption ? caption : L"";
    // WM_NAME is Latin-1 unless it says otherwise; UTF-8 is what the other clients write for the rest.
    bool latin1 = true;
    for (const wchar_t ch : text)
        latin1 = latin1 && ch >= 0 && ch <= 0xFF;
    std::string bytes;
    if (latin1)
        for (const wchar_t ch : text)
            bytes += static_cast<char>(static_cast<unsigned char>(ch));
    const std::string utf8 = ToAnsi(text);
    if (!latin1)
        bytes = utf8;
    xcb_ewmh_connection_t& ewmh = State().ewmh;
    const xcb_atom_t encoding = latin1 ? xcb_atom_t{XCB_ATOM_STRING} : ewmh.UTF8_STRING;
    const auto length = [](const std::string& s) { return static_cast<std::uint32_t>(s.size()); };
    xcb_icccm_set_wm_name(c, window, encoding, 8, length(bytes), bytes.data());
    xcb_icccm_set_wm_icon_name(c, window, encoding, 8, length(bytes), bytes.data());
    // Without WM_TAKE_FOCUS, a window manager then gives it the keyboard neither on map nor on click.
    xcb_icccm_wm_hints_t hints{};
    xcb_icccm_wm_hints_set_input(&hints, takesFocus ? 1 : 0);
    xcb_icccm_wm_hints_set_normal(&hints);
    xcb_icccm_set_wm_hints(c, window, &hints);
    xcb_icccm_set_wm_class(c, window, sizeof ClassNames, ClassNames);
    // What gives _NET_WM_PID its meaning. The size hints come with the window's size and place.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != 0)
        xcb_icccm_set_wm_client_machine(c, window, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(std::strlen(host)),
                                        host);
    xcb_ewmh_set_wm_name(&ewmh, window, length(utf8), utf8.data());
}

void SetFrame(xcb_connection_t* c, xcb_window_t window, const platform::WindowKind& kind)
{
    std::array<std::uint32_t, 5> hints{};
    if (!kind.framed) {
        hints[0] = motif::Decorations;
    } else if (!kind.minButton || !kind.maxButton) {
        hints[0] = motif::Functions | motif::Decorations;
        hints[1] = motif::FunctionResize | motif::FunctionMove | motif::FunctionClose |
                   (kind.minButton ? motif::FunctionMinimize : 0) |
                   (kind.maxButton ? motif::FunctionMaximize : 0);
        hints[2] = motif::DecorBorder | motif::DecorResizeHandle | motif::DecorTitle | motif::DecorMenu |
                   (kind.minButton ? motif::DecorMinimize : 0) |
                   (kind.maxButton ? motif::DecorMaximize : 0);
    } else {
        return;  // the window manager's usual frame
    }
    const xcb_atom_t motifHints = State().atoms.motifWmHints;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motifHints, motifHints, 32,
                        static_cast<std::uint32_t>(hints.size()), hints.data());
}

// _NET_WM_ICON: width, height and the pixels of each image, one after the other. A missing
// or unreadable icon leaves the window manager's own.
void SetIcon(xcb_window_t window, const wchar_t* name)
{
    const posix::Resource* resource = name ? posix::FindResource(name) : nullptr;
    if (!resource)
        return;
    std::vector<std::uint32_t> cardinals;
    for (const DecodedIcon& icon : DecodeIcons({resource->bytes, resource->size})) {
        cardinals.push_back(static_cast<std::uint32_t>(icon.width));
        cardinals.push_back(static_cast<std::uint32_t>(icon.height));
        cardinals.insert(cardinals.end(), icon.argb.begin(), icon.argb.end());
    }
    if (!cardinals.empty())
        xcb_ewmh_set_wm_icon(&State().ewmh, XCB_PROP_MODE_REPLACE, window, static_cast<std::uint32_t>(cardinals.size()),
                             cardinals.data());
}

// Over every workspace, in the type of window that window managers leave unframed, untiled and
// in front (a utility window: docks get tiled or fixed, notifications, menus and tooltips
// framed by some); a user time of 0 asks them not to give it the focus when it maps.
void SetFloating(WindowRecord& window)
{
    xcb_ewmh_connection_t& ewmh = State().ewmh;
    window.floating = true;
    xcb_atom_t utility = ewmh._NET_WM_WINDOW_TYPE_UTILITY;
    xcb_ewmh_set_wm_window_type(&ewmh, window.id, 1, &utility);
    xcb_ewmh_set_wm_desktop(&ewmh, window.id, AllDesktops);
    xcb_ewmh_set_wm_user_time(&ewmh, window.id, 0);
    AddState(window, ewmh._NET_WM_STATE_STICKY);
}

} // namespace

WindowRecord::WindowRecord(FormWindow& owner, xcb_window_t window, xcb_gcontext_t context)
    : form(owner), handle(++State().lastHandle), id(window), gc(context)
{
    State().windows.push_back(this);
}

WindowRecord::~WindowRecord()
{
    TakeDown();
}

void WindowRecord::TakeDown() noexcept
{
    if (!live)
        return;
    live = false;
    Backend& b = State();
    b.windows.erase(std::remove(b.windows.begin(), b.windows.end(), this), b.windows.end());
    b.timers.StopAll(handle);
    xcb_free_gc(b.connection.get(), gc);
    xcb_destroy_window(b.connection.get(), id);
    if (colormap != XCB_NONE)
        xcb_free_colormap(b.connection.get(), colormap);
    // Gone from the screen now, as a destroyed window is on Windows: not when the loop next
    // flushes, nor only when the program ends.
    xcb_flush(b.connection.get());
}

WindowRecord* FindRecord(std::uintptr_t handle) noexcept
{
    if (handle == 0)
        return nullptr;
    for (WindowRecord* window : State().windows)
        if (window->handle == handle)
            return window;
    return nullptr;
}

WindowRecord* FindRecordOf(xcb_window_t id) noexcept
{
    for (WindowRecord* window : State().windows)
        if (window->id == id)
            return window;
    return nullptr;
}

std::int32_t Coordinate(std::int32_t value) noexcept
{
    return std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                    std::numeric_limits<std::int16_t>::max());
}

std::int32_t Side(std::int32_t value) noexcept
{
    return std::clamp<std::int32_t>(value, 0, std::numeric_limits<std::int16_t>::max());
}

std::int32_t ServerSide(std::int32_t side)
{
    return std::max(Side(Mapping().ToServer(Side(side))), 1);
}

std::unique_ptr<WindowRecord> CreateRecord(FormWindow& form, const platform::WindowKind& kind, std::int32_t left,
                                           std::int32_t top, std::int32_t width, std::int32_t height)
{
    xcb_connection_t* c = Connection();
    // Made where and as large as it is to be: once a window manager runs, it would carry out
    // any later change only when it gets round to it.
    const Point corner = Mapping().ToServer(Point{left, top});
    const auto x = static_cast<std::int16_t>(Coordinate(corner.x)), y = static_cast<std::int16_t>(Coordinate(corner.y));
    const auto shownWidth = static_cast<std::uint16_t>(ServerSide(width));
    const auto shownHeight = static_cast<std::uint16_t>(ServerSide(height));
    const xcb_window_t id = xcb_generate_id(c);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    if (id == 0xFFFFFFFF || gc == 0xFFFFFFFF)
        throw Error("cannot create the window");
    const std::string manager = kind.floats ? WindowManagerName() : std::string();
    // The compositors' window managers for XWayland each fail a floating window their own way:
    // Weston's keeps a utility window in front but never moves it, and an ordinary one it moves
    // goes behind the next one raised; sway's centres every floating window whatever its hints
    // say; after mutter's move the next click misses the face (drag.cpp). A window made
    // override-redirect each shows where it puts itself, above every window: the program moves
    // it, and keeps it in front of the X windows that it shares the server with.
    const bool unmanaged = kind.floats && State().waylandSession;
    // Painted by the backend alone: a background of the server's would flash before each Expose.
    // With alpha, what the server clears is transparent instead, as is all outside the shape.
    // Structure: to learn where the window manager has put it once it is mapped, and when it
    // moves, so that its place is asked of the server again.
    const WindowVisual& visual = FormVisual();
    xcb_create_window_value_list_t attributes{};
    attributes.background_pixmap = XCB_BACK_PIXMAP_NONE;
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.override_redirect = unmanaged ? 1u : 0u;
    attributes.event_mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::uint32_t mask = XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK |
                         (visual.Alpha() ? XCB_CW_BACK_PIXEL : XCB_CW_BACK_PIXMAP);
    const xcb_window_t root = Root();
    // The record that takes the window down exists before the window, so that whatever fails
    // from here on leaves nothing on the server.
    auto window = std::make_unique<WindowRecord>(form, id, gc);
    std::uint8_t depth = XCB_COPY_FROM_PARENT;
    if (visual.Alpha()) {
        depth = visual.layout.depth;
        window->colormap = xcb_generate_id(c);
        xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, window->colormap, root, visual.id);
        attributes.colormap = window->colormap;
        mask |= XCB_CW_COLORMAP;
    }
    xcb_create_window_aux(c, depth, id, root, x, y, shownWidth, shownHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          visual.id, mask, &attributes);
    const std::uint32_t noExposures[] = {0};
    xcb_create_gc(c, gc, id, XCB_GC_GRAPHICS_EXPOSURES, noExposures);
    window->unmanaged = unmanaged;

    window->left = Coordinate(corner.x);
    window->top = Coordinate(corner.y);
    window->width = Side(width);
    window->height = Side(height);
    // Positions name the client area's corner whatever frame the window manager adds.
    xcb_icccm_size_hints_set_win_gravity(&window->hints, XCB_GRAVITY_STATIC);
    WriteSizeHints(*window);

    xcb_ewmh_connection_t& ewmh = State().ewmh;
    SetNames(c, id, kind.caption, !kind.floats);
    SetFrame(c, id, kind);
    SetIcon(id, kind.icon);
    // i3 gives the keyboard to a window clicked whatever its input hint, unless it takes the
    // focus itself; others count such a window as one to focus. It never takes it.
    xcb_atom_t protocols[] = {State().atoms.wmDeleteWindow, State().atoms.wmTakeFocus};
    const bool takeFocus = manager == "i3";
    xcb_icccm_set_wm_protocols(c, id, ewmh.WM_PROTOCOLS, takeFocus ? 2 : 1, protocols);
    xcb_ewmh_set_wm_pid(&ewmh, id, static_cast<std::uint32_t>(getpid()));
    if (!kind.inTaskbar) {
        AddState(*window, ewmh._NET_WM_STATE_SKIP_TASKBAR);
        AddState(*window, ewmh._NET_WM_STATE_SKIP_PAGER);
    }
    if (kind.floats)
        SetFloating(*window);
    if (unmanaged)
        WatchStacking();
    // Known to the server once made, as a window is on Windows: another client may name it at once.
    Sync(c);
    return window;
}

void MoveRecord(WindowRecord& window, std::int32_t left, std::int32_t top)
{
    const Point corner = Mapping().ToServer(Point{left, top});
    MoveOnServer(window, corner.x, corner.y);
}

void MoveOnServer(WindowRecord& window, std::int32_t x, std::int32_t y)
{
    window.left = Coordinate(x);
    window.top = Coordinate(y);
    if (!window.mapped)
        WriteSizeHints(window);
    ForgetWindowPlaces();
    window.movedBy = Configure(window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {Wire(window.left), Wire(window.top)});
}

void ResizeRecord(WindowRecord& window, std::int32_t width, std::int32_t height)
{
    window.width = Side(width);
    window.height = Side(height);
    WriteSizeHints(window);
    Configure(window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
              {Wire(ServerSide(window.width)), Wire(ServerSide(window.height))});
    ClientResized(window);
}

Point ServerCorner(const WindowRecord& window)
{
    // No window manager moves an override-redirect window: it is where it was last put, which
    // its ConfigureNotify keeps true should another client move it (Configured).
    if (!window.mapped || window.unmanaged)
        return Point{window.left, window.top};
    if (const std::optional<Point> corner = CornerFromPointer(window))
        return *corner;
    // The pointer is on another screen.
    xcb_connection_t* c = State().connection.get();
    const auto reply =
        Answer<xcb_translate_coordinates_reply_t>(c, xcb_translate_coordinates(c, window.id, Root(), 0, 0));
    if (reply.Lost())
        EndIfDisconnected(c);
    if (!reply)
        throw Error("cannot read the window's position");
    return Point{reply->dst_x, reply->dst_y};
}

void MapRecord(WindowRecord& window)
{
    Configure(window, XCB_CONFIG_WINDOW_STACK_MODE, {XCB_STACK_MODE_ABOVE});
    xcb_map_window(State().connection.get(), window.id);
    window.mapped = true;
    window.placingUntil = Clock::now() + PlacingTime;
    // Some window managers border every window they manage (awesome); asked, they take it away.
    if (window.floating)
        Configure(window, XCB_CONFIG_WINDOW_BORDER_WIDTH, {0});
}

void Configured(WindowRecord& window, const xcb_generic_event_t& event)
{
    const auto& configured = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
    // One that tells of a place before the program's last move of it is already out of date.
    const auto since = static_cast<std::int32_t>(event.full_sequence - window.movedBy);
    if (window.unmanaged && (event.response_type & 0x80) == 0 && since >= 0) {
        window.left = configured.x;
        window.top = configured.y;
    }
    Placed(window);
}

// Some window managers place a new window by their own rules whatever its hints say, some only
// after mapping it, yet they carry out a move asked for later. Only their first move is undone:
// what comes after is the user's.
void Placed(WindowRecord& window)
{
    if (!window.placingUntil)
        return;
    if (Clock::now() > *window.placingUntil) {
        window.placingUntil.reset();
        return;
    }
    try {
        const Point now = ServerCorner(window);
        if (now.x != window.left || now.y != window.top) {
            window.placingUntil.reset();
            ForgetWindowPlaces();
            Configure(window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, {Wire(window.left), Wire(window.top)});
        }
    } catch (const Error&) {
        // gone meanwhile
    }
}

Rect RecordRect(const WindowRecord& window)
{
    const Point corner = Mapping().ToProgram(ServerCorner(window));
    return Rect{corner.x, corner.y, corner.x + window.width, corner.y + window.height};
}

void AddState(WindowRecord& window, xcb_atom_t state)
{
    Backend& b = State();
    if (std::find(window.states.begin(), window.states.end(), state) == window.states.end()) {
        window.states.push_back(state);
        xcb_ewmh_set_wm_state(&b.ewmh, window.id, static_cast<std::uint32_t>(window.states.size()),
                              window.states.data());
    }
    if (!window.mapped)
        return;
    // A mapped window's state belongs to the window manager, which takes requests at the root;
    // asked again, it applies the state again, should the user have changed it meanwhile.
    xcb_ewmh_request_change_wm_state(&b.ewmh, b.screenNumber, window.id, XCB_EWMH_WM_STATE_ADD, state, 0,
                                     XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
}

void MakeTopmost(WindowRecord& window)
{
    AddState(window, Ewmh()._NET_WM_STATE_ABOVE);
    if (window.mapped)
        Configure(window, XCB_CONFIG_WINDOW_STACK_MODE, {XCB_STACK_MODE_ABOVE});
}

namespace {

// The uppermost of the windows that the window manager lists, bottom to top; none when it
// lists none, or when that one is ours.
xcb_window_t UppermostOther()
{
    xcb_ewmh_connection_t& ewmh = State().ewmh;
    xcb_ewmh_get_windows_reply_t stacking{};
    xcb_generic_error_t* error = nullptr;
    if (!xcb_ewmh_get_client_list_stacking_reply(
            &ewmh, xcb_ewmh_get_client_list_stacking(&ewmh, State().screenNumber), &stacking, &error)) {
        NoteError(error);
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t top =
        stacking.windows_len > 0 ? stacking.windows[stacking.windows_len - 1] : xcb_window_t{XCB_WINDOW_NONE};
    xcb_ewmh_get_windows_reply_wipe(&stacking);
    return FindRecordOf(top) ? xcb_window_t{XCB_WINDOW_NONE} : top;
}

} // namespace

// Asked by a later start. A window manager stacks what it manages: it is asked as a pager would
// ask, above the uppermost other window (some take no request without one), which raises
// without handing over the keyboard, as activating the window would; and as a client asks,
// which others take.
void ShowInFront()
{
    Backend& b = State();
    try {
        BringBackWindows();
    } catch (const Error&) {
        // a window gone meanwhile has nothing to show
    }
    const bool restacks = WindowManagerSupports(b.ewmh._NET_RESTACK_WINDOW);
    const xcb_window_t uppermost = restacks ? UppermostOther() : xcb_window_t{XCB_WINDOW_NONE};
    for (WindowRecord* window : b.windows) {
        if (!window->mapped)
            continue;
        if (uppermost != XCB_WINDOW_NONE && !window->unmanaged)
            xcb_ewmh_request_restack_window(&b.ewmh, b.screenNumber, window->id, uppermost, XCB_STACK_MODE_ABOVE);
        Configure(*window, XCB_CONFIG_WINDOW_STACK_MODE, {XCB_STACK_MODE_ABOVE});
    }
    Acted();
}

// The compositor may show an unmanaged window in front of all the managed ones, yet the X server
// gives a press to whichever window is uppermost in its own stacking, where the window manager
// raises each window it activates. Menus and tooltips (override-redirect) stay above.
bool KeepInFront(const xcb_generic_event_t& event)
{
    const std::uint8_t type = EventType(event);
    if (!State().watchingStacking || (type != XCB_CONFIGURE_NOTIFY && type != XCB_MAP_NOTIFY) ||
        EventWindow(event) != Root())
        return false;
    const auto& configured = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
    const auto& mapped = reinterpret_cast<const xcb_map_notify_event_t&>(event);
    const xcb_window_t other = type == XCB_MAP_NOTIFY ? mapped.window : configured.window;
    const bool overrides = type == XCB_MAP_NOTIFY ? mapped.override_redirect : configured.override_redirect;
    if (!overrides && !FindRecordOf(other))
        for (WindowRecord* window : State().windows)
            if (window->unmanaged && window->mapped)
                Configure(*window, XCB_CONFIG_WINDOW_STACK_MODE, {XCB_STACK_MODE_ABOVE});
    return true;
}

} // namespace forms::x11
