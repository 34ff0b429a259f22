#include "desktop.h"
#include "display.h"
#include "forms/errors.h"
#include "forms/platform/text.h"
#include "image_files.h"
#include "native.h"
#include "properties.h"
#include "resources.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <unistd.h>

namespace forms::x11 {

namespace {

// Window managers and desktop files know the program by this: WM_CLASS's instance and class,
// each ended by a zero (the literal's own ends the second).
constexpr char ClassNames[] = "glimmerkin\0glimmerkin";
// _NET_WM_DESKTOP for a window on all of them.
constexpr std::uint32_t AllDesktops = 0xFFFFFFFF;

// _MOTIF_WM_HINTS: which of the frame's parts and which of the window manager's actions the
// window wants. No standard header describes it; every window manager reads it alike.
namespace motif {
constexpr std::uint32_t Functions = 1, Decorations = 2;
constexpr std::uint32_t FunctionResize = 2, FunctionMove = 4, FunctionMinimize = 8, FunctionMaximize = 16,
                        FunctionClose = 32;
constexpr std::uint32_t DecorBorder = 2, DecorResizeHandle = 4, DecorTitle = 8, DecorMenu = 16,
                        DecorMinimize = 32, DecorMaximize = 64;
} // namespace motif

// The hints for a window that starts in its normal state, taking the keyboard or not.
std::array<std::uint32_t, 9> WmHints(bool takesFocus)
{
    constexpr std::uint32_t InputHint = 1, StateHint = 2, NormalState = 1;
    // The flags, the input hint, the initial state; no icon window or pixmap, no group.
    return {InputHint | StateHint, takesFocus ? 1u : 0u, NormalState, 0, 0, 0, 0, 0, 0};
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
    const xcb_atom_t encoding = latin1 ? xcb_atom_t{XCB_ATOM_STRING} : Atoms().utf8String;
    SetPropertyText(c, window, XCB_ATOM_WM_NAME, encoding, bytes);
    SetPropertyText(c, window, XCB_ATOM_WM_ICON_NAME, encoding, bytes);
    // Without WM_TAKE_FOCUS, a window manager then gives it the keyboard neither on map nor on click.
    SetProperty32(c, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, WmHints(takesFocus));
    SetPropertyText(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string_view(ClassNames, sizeof ClassNames));
    // What gives _NET_WM_PID its meaning. The size hints come with the window's size and place.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != 0)
        SetPropertyText(c, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host);
    SetPropertyText(c, window, Atoms().netWmName, Atoms().utf8String, utf8);
}

void SetFrame(xcb_connection_t* c, xcb_window_t window, const FormDefinition& definition)
{
    std::array<std::uint32_t, 5> hints{};
    if (definition.BorderStyle == BorderNone) {
        hints[0] = motif::Decorations;
    } else if (!definition.MinButton || !definition.MaxButton) {
        hints[0] = motif::Functions | motif::Decorations;
        hints[1] = motif::FunctionResize | motif::FunctionMove | motif::FunctionClose |
                   (definition.MinButton ? motif::FunctionMinimize : 0) |
                   (definition.MaxButton ? motif::FunctionMaximize : 0);
        hints[2] = motif::DecorBorder | motif::DecorResizeHandle | motif::DecorTitle | motif::DecorMenu |
                   (definition.MinButton ? motif::DecorMinimize : 0) |
                   (definition.MaxButton ? motif::DecorMaximize : 0);
    } else {
        return;  // the window manager's usual frame
    }
    SetProperty32(c, window, Atoms().motifWmHints, Atoms().motifWmHints, hints);
}

// _NET_WM_ICON: width, height and the pixels of each image, one after the other. A missing
// or unreadable icon leaves the window manager's own.
void SetIcon(xcb_connection_t* c, xcb_window_t window, const wchar_t* name)
{
    const Resource* resource = name ? FindResource(name) : nullptr;
    if (!resource)
        return;
    std::vector<std::uint32_t> cardinals;
    for (const DecodedIcon& icon : DecodeIcons({resource->bytes, resource->size})) {
        cardinals.push_back(static_cast<std::uint32_t>(icon.width));
        cardinals.push_back(static_cast<std::uint32_t>(icon.height));
        cardinals.insert(cardinals.end(), icon.argb.begin(), icon.argb.end());
    }
    if (!cardinals.empty())
        SetProperty32(c, window, Atoms().netWmIcon, XCB_ATOM_CARDINAL, cardinals);
}

// Over every workspace, in the type of window that window managers leave unframed, untiled and
// in front (a utility window: docks get tiled or fixed, notifications, menus and tooltips
// framed by some); a user time of 0 asks them not to give it the focus when it maps.
void SetFloating(HWND__& window)
{
    const KnownAtoms& atoms = Atoms();
    window.floating = true;
    SetProperty32(window.connection, window.id, atoms.netWmWindowType, XCB_ATOM_ATOM, atoms.netWmWindowTypeUtility);
    SetProperty32(window.connection, window.id, atoms.netWmDesktop, XCB_ATOM_CARDINAL, AllDesktops);
    SetProperty32(window.connection, window.id, atoms.netWmUserTime, XCB_ATOM_CARDINAL, 0);
    AddState(window, atoms.netWmStateSticky);
}

} // namespace

std::unique_ptr<HWND__> CreateFormWindow(FormWindow& form, const FormDefinition& definition, std::int32_t left,
                                         std::int32_t top, std::int32_t width, std::int32_t height)
{
    xcb_connection_t* c = Connection();
    // Made where and as large as it is to be: once a window manager runs, it would carry out
    // any later change only when it gets round to it.
    const POINT corner = Mapping().ToServer(POINT{left, top});
    const auto x = static_cast<std::int16_t>(Coordinate(corner.x)), y = static_cast<std::int16_t>(Coordinate(corner.y));
    const auto shownWidth = static_cast<std::uint16_t>(ServerSide(width));
    const auto shownHeight = static_cast<std::uint16_t>(ServerSide(height));
    const xcb_window_t id = xcb_generate_id(c);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    if (id == 0xFFFFFFFF || gc == 0xFFFFFFFF)
        throw Error("cannot create the window");
    // Painted by the backend alone: a background of the server's would flash before each Expose.
    // Structure: to learn where the window manager has put it once it is mapped, and when it
    // moves, so that its place is asked of the server again.
    const std::uint32_t attributes[] = {
        XCB_BACK_PIXMAP_NONE, 0,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, Root(), x, y, shownWidth, shownHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, attributes);
    const std::uint32_t noExposures[] = {0};
    xcb_create_gc(c, gc, id, XCB_GC_GRAPHICS_EXPOSURES, noExposures);
    auto window = std::make_unique<HWND__>(form, c, id, gc);

    PlaceNewWindow(*window, left, top, width, height);
    SetNames(c, id, definition.Caption, !Floats(definition));
    SetFrame(c, id, definition);
    SetIcon(c, id, definition.Icon);
    // i3 gives the keyboard to a window clicked whatever its input hint, unless it takes the
    // focus itself; others count such a window as one to focus. It never takes it.
    const std::uint32_t protocols[] = {Atoms().wmDeleteWindow, Atoms().wmTakeFocus};
    const bool takeFocus = Floats(definition) && WindowManagerName() == "i3";
    SetProperty32(c, id, Atoms().wmProtocols, XCB_ATOM_ATOM, std::span(protocols, takeFocus ? 2 : 1));
    SetProperty32(c, id, Atoms().netWmPid, XCB_ATOM_CARDINAL, static_cast<std::uint32_t>(getpid()));
    if (!definition.ShowInTaskbar) {
        AddState(*window, Atoms().netWmStateSkipTaskbar);
        AddState(*window, Atoms().netWmStateSkipPager);
    }
    if (Floats(definition))
        SetFloating(*window);
    return window;
}

} // namespace forms::x11
