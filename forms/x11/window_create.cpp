#include "desktop.h"
#include "display.h"
#include "forms/errors.h"
#include "forms/text.h"
#include "image_files.h"
#include "native.h"
#include "properties.h"
#include "resources.h"

#include <algorithm>
#include <string>
#include <unistd.h>

namespace forms::x11 {

namespace {

// Window managers and desktop files know the program by this.
constexpr char ClassName[] = "glimmerkin";
// _NET_WM_DESKTOP for a window on all of them.
constexpr unsigned long AllDesktops = 0xFFFFFFFF;

// _MOTIF_WM_HINTS: which of the frame's parts and which of the window manager's actions the
// window wants. No standard header describes it; every window manager reads it alike.
namespace motif {
constexpr unsigned long Functions = 1, Decorations = 2;
constexpr unsigned long FunctionResize = 2, FunctionMove = 4, FunctionMinimize = 8, FunctionMaximize = 16,
                        FunctionClose = 32;
constexpr unsigned long DecorBorder = 2, DecorResizeHandle = 4, DecorTitle = 8, DecorMenu = 16,
                        DecorMinimize = 32, DecorMaximize = 64;
} // namespace motif

void SetNames(Display* display, Window window, const wchar_t* caption, bool takesFocus)
{
    const std::wstring text = caption ? caption : L"";
    // WM_NAME is Latin-1 unless it says otherwise; UTF-8 is what Xlib itself writes for the rest.
    bool latin1 = true;
    for (const wchar_t c : text)
        latin1 = latin1 && c >= 0 && c <= 0xFF;
    std::string bytes;
    if (latin1)
        for (const wchar_t c : text)
            bytes += static_cast<char>(static_cast<unsigned char>(c));
    const std::string utf8 = ToAnsi(text);
    if (!latin1)
        bytes = utf8;
    XTextProperty name{};
    name.value = reinterpret_cast<unsigned char*>(bytes.data());
    name.encoding = latin1 ? XA_STRING : Atoms().utf8String;
    name.format = 8;
    name.nitems = bytes.size();

    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    // Without WM_TAKE_FOCUS, a window manager then gives it the keyboard neither on map nor on click.
    wmHints.input = takesFocus ? True : False;
    wmHints.initial_state = NormalState;
    XClassHint classHint{};
    classHint.res_name = const_cast<char*>(ClassName);
    classHint.res_class = const_cast<char*>(ClassName);
    // Also WM_CLIENT_MACHINE, which gives _NET_WM_PID its meaning. The size hints come with the
    // window's size and place.
    XSetWMProperties(display, window, &name, &name, nullptr, 0, nullptr, &wmHints, &classHint);
    XChangeProperty(display, window, Atoms().netWmName, Atoms().utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

void SetFrame(Display* display, Window window, const FormDefinition& definition)
{
    unsigned long hints[5] = {};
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
    const Atom atom = Atoms().motifWmHints;
    XChangeProperty(display, window, atom, atom, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);
}

// _NET_WM_ICON: width, height and the pixels of each image, one after the other. A missing
// or unreadable icon leaves the window manager's own.
void SetIcon(Display* display, Window window, const wchar_t* name)
{
    const Resource* resource = name ? FindResource(name) : nullptr;
    if (!resource)
        return;
    std::vector<unsigned long> cardinals;
    for (const DecodedIcon& icon : DecodeIcons({resource->bytes, resource->size})) {
        cardinals.push_back(static_cast<unsigned long>(icon.width));
        cardinals.push_back(static_cast<unsigned long>(icon.height));
        cardinals.insert(cardinals.end(), icon.argb.begin(), icon.argb.end());
    }
    if (!cardinals.empty())
        SetProperty32(display, window, Atoms().netWmIcon, XA_CARDINAL, cardinals);
}

// Over every workspace, in the type of window that window managers leave unframed, untiled and
// in front (a utility window: docks get tiled or fixed, notifications, menus and tooltips
// framed by some); a user time of 0 asks them not to give it the focus when it maps.
void SetFloating(HWND__& window)
{
    const KnownAtoms& atoms = Atoms();
    window.floating = true;
    SetProperty32(window.display, window.id, atoms.netWmWindowType, XA_ATOM, {atoms.netWmWindowTypeUtility});
    SetProperty32(window.display, window.id, atoms.netWmDesktop, XA_CARDINAL, {AllDesktops});
    SetProperty32(window.display, window.id, atoms.netWmUserTime, XA_CARDINAL, {0});
    AddState(window, atoms.netWmStateSticky);
}

} // namespace

std::unique_ptr<HWND__> CreateFormWindow(FormWindow& form, const FormDefinition& definition, std::int32_t left,
                                         std::int32_t top, std::int32_t width, std::int32_t height)
{
    Display* display = Connection();
    // Painted by the backend alone: a background of the server's would flash before each Expose.
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    // Structure: to learn where the window manager has put it once it is mapped, and when it
    // moves, so that its place is asked of the server again.
    attributes.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
    // Made where and as large as it is to be: once a window manager runs, it would carry out
    // any later change only when it gets round to it.
    const POINT corner = Mapping().ToServer(POINT{left, top});
    const int x = Coordinate(corner.x), y = Coordinate(corner.y);
    const auto shownWidth = static_cast<unsigned>(ServerSide(width));
    const auto shownHeight = static_cast<unsigned>(ServerSide(height));
    const Window id = XCreateWindow(display, DefaultRootWindow(display), x, y, shownWidth, shownHeight, 0,
                                    CopyFromParent, InputOutput, CopyFromParent,
                                    CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
    if (!id)
        throw Error("cannot create the window");
    XGCValues values{};
    values.graphics_exposures = False;
    const GC gc = XCreateGC(display, id, GCGraphicsExposures, &values);
    if (!gc) {
        XDestroyWindow(display, id);
        throw Error("cannot create the window's graphics context");
    }
    auto window = std::make_unique<HWND__>(form, display, id, gc);

    PlaceNewWindow(*window, left, top, width, height);
    SetNames(display, id, definition.Caption, !Floats(definition));
    SetFrame(display, id, definition);
    SetIcon(display, id, definition.Icon);
    // i3 gives the keyboard to a window clicked whatever its input hint, unless it takes the
    // focus itself; others count such a window as one to focus. It never takes it.
    Atom protocols[] = {Atoms().wmDeleteWindow, Atoms().wmTakeFocus};
    const bool takeFocus = Floats(definition) && WindowManagerName() == "i3";
    XSetWMProtocols(display, id, protocols, takeFocus ? 2 : 1);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    SetProperty32(display, id, Atoms().netWmPid, XA_CARDINAL, {pid});
    if (!definition.ShowInTaskbar) {
        AddState(*window, Atoms().netWmStateSkipTaskbar);
        AddState(*window, Atoms().netWmStateSkipPager);
    }
    if (Floats(definition))
        SetFloating(*window);
    return window;
}

} // namespace forms::x11
