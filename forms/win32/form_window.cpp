// A form's window on Windows: a window of our own class, with the persistent image of AutoRedraw.
#include "forms/platform/input.h"
#include "forms/platform/window.h"

#include "forms/errors.h"
#include "forms/numbers.h"
#include "forms/platform/desktop.h"
#include "forms/reach.h"
#include "forms/screen_scale.h"
#include "native.h"
#include "span_fill.h"

#include <algorithm>
#include <array>
#include <cwchar>

namespace forms {

namespace {

constexpr wchar_t ClassName[] = L"FormsRunTimeForm";

std::int32_t windowCount = 0;

// The persistent image of AutoRedraw: a top-down 32-bit DIB section whose pixels are read in
// place, selected into a memory DC that drawing goes to.
class Image {
public:
    Image(HDC compatible, SIZE size) : width(size.cx), height(size.cy)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.cx;
        info.bmiHeader.biHeight = -size.cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* pixels = nullptr;
        bitmap_ = CreateDIBSection(compatible, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        dc = CreateCompatibleDC(compatible);
        if (!bitmap_ || !dc) {
            Release();
            throw Error("cannot create the persistent image");
        }
        bits = static_cast<const std::uint32_t*>(pixels);
        original_ = SelectObject(dc, bitmap_);
        SelectObject(dc, GetStockObject(DC_BRUSH));
    }
    ~Image() { Release(); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    HDC dc = nullptr;
    const std::uint32_t* bits = nullptr;
    std::int32_t width, height;

private:
    void Release() noexcept
    {
        if (dc) {
            if (original_)
                SelectObject(dc, original_);
            DeleteDC(dc);
        }
        if (bitmap_)
            DeleteObject(bitmap_);
    }

    HBITMAP bitmap_ = nullptr;
    HGDIOBJ original_ = nullptr;
};

void Fill(HDC dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    if (width > 0 && height > 0)
        PatBlt(dc, x, y, width, height, PATCOPY);
}

} // namespace

namespace win32 {

std::int32_t FormWindows() noexcept
{
    return windowCount;
}

namespace {

BOOL CALLBACK PostShow(HWND window, LPARAM) noexcept
{
    wchar_t name[sizeof ClassName / sizeof ClassName[0] + 1] = {};
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() && GetClassNameW(window, name, sizeof name / sizeof name[0]) &&
        std::wcscmp(name, ClassName) == 0)
        PostMessageW(window, ShowMessage(), 0, 0);
    return TRUE;
}

} // namespace

// Every top-level window is looked at: one that goes meanwhile ends no search.
void ShowRunningCopy() noexcept
{
    if (ShowMessage() != 0)
        EnumWindows(&PostShow, 0);
}

} // namespace win32

namespace {

using platform::Look;
using platform::NoColor;
using platform::WindowEvents;
using platform::WindowPlace;

class FormWindow final : public platform::Window {
public:
    FormWindow(const Look& look, WindowEvents& events) noexcept : look_(look), events_(events) {}
    ~FormWindow();

    void Create(const platform::WindowKind& kind, const WindowPlace& place);

    std::uintptr_t Handle() const noexcept override { return reinterpret_cast<std::uintptr_t>(window_); }
    bool Closed() const noexcept override { return window_ == nullptr; }
    // Windows itself keeps a window destroyed inside its own procedure until the procedure returns.
    void Close() noexcept override { delete this; }

    Rect Outer() const override;
    Extent OuterSize() const override;
    Extent ClientSize() const noexcept override;
    void Move(std::int32_t left, std::int32_t top) override;
    void Resize(std::int32_t width, std::int32_t height) override;
    void SetTopmost() override;
    void Show() override;

    bool SetShape(const std::vector<Rect>* rects) override;
    const std::vector<Rect>* Shape() const noexcept override;
    void Drag() override;

    void PictureChanged() override;
    void AutoRedrawChanging(bool on) override;
    Extent DrawingSize() const noexcept override;
    Color Pixel(std::int32_t x, std::int32_t y) const override;
    void FillSpans(Color color, std::span<const Span> spans) override;
    double ScreenScale() const noexcept override { return scale_; }
    void FillScreenSpans(Color color, std::span<const Span> spans) override;
    void EndDrawing() override;

    void StartTimer(std::uintptr_t id, std::uint32_t milliseconds) override;
    void StopTimer(std::uintptr_t id) noexcept override;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(HWND hwnd, UINT message, WPARAM w, LPARAM l);

    void PaintBackground(HDC target, SIZE size) const;
    void RenewImage(bool keepDrawing);
    void RenewScreenImage(const Image* drawnBefore);
    void Paint(HWND hwnd);
    void MouseDown(std::int16_t button, WPARAM w, LPARAM l);
    void ScaleChanged(double scale, const RECT& suggested);
    void BringBack();
    void ComeForward();
    void Watch();
    void Touch(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) noexcept;
    bool Scaled() const noexcept { return scale_ != 1; }
    std::int32_t ToScreen(std::int32_t edge) const noexcept { return ScreenEdge(edge, scale_); }
    std::int32_t ToProgram(std::int32_t position) const noexcept { return ProgramPosition(position, scale_); }
    HRGN ScreenRegion() const;

    const Look& look_;
    WindowEvents& events_;
    HWND window_ = nullptr;
    HDC dc_ = nullptr;        // the window's own, for good (CS_OWNDC)
    bool created_ = false;    // CreateWindowEx has returned
    bool releasing_ = false;  // the form destroys its window itself: that ends nothing
    bool floats_ = false;     // never activated: neither shown nor clicked takes the keyboard
    // Screen pixels per program pixel, by the DPI of the window's monitor (forms/screen_scale.h).
    double scale_ = 1;
    bool shaped_ = false;
    std::vector<Rect> shape_;  // in the program's pixels, as the window was given it
    // In the program's pixels: while AutoRedraw is on, or while the window is scaled (what Point
    // reads), and the client area is not empty.
    std::unique_ptr<Image> image_;
    // While scaled: what the window shows, at the screen's resolution.
    std::unique_ptr<Image> screen_;
    win32::SpanFill fill_;
    // What the drawing since the last EndDrawing covered on the screen, to be shown from the image.
    std::int32_t touchedLeft_ = 0, touchedTop_ = 0, touchedRight_ = 0, touchedBottom_ = 0;
    bool touched_ = false;
    // What Watch saw last: how many monitors and the virtual screen round them, whether Wine's X
    // window was there, and when.
    std::array<int, 5> desktop_{};
    bool onX_ = false;
    DWORD watched_ = 0;
};

FormWindow::~FormWindow()
{
    if (window_) {
        releasing_ = true;
        DestroyWindow(window_);
    }
}

void FormWindow::Create(const platform::WindowKind& kind, const WindowPlace& place)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    static const bool registered = [instance] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // An own DC keeps its state, so a tick draws without asking for one.
        windowClass.style = CS_DBLCLKS | CS_OWNDC;
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = ClassName;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered)
        throw Error("cannot register the window class");

    DWORD style = WS_POPUP;
    if (kind.framed) {
        style = WS_OVERLAPPEDWINDOW;
        if (!kind.minButton)
            style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
        if (!kind.maxButton)
            style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
    }
    floats_ = kind.floats;
    const DWORD exStyle = (kind.inTaskbar ? 0 : WS_EX_TOOLWINDOW) | (floats_ ? WS_EX_NOACTIVATE : 0);
    // Made at the system's scale; a monitor of another one tells the window at once.
    scale_ = win32::SystemScale();
    RECT outer{0, 0, ToScreen(place.clientWidth), ToScreen(place.clientHeight)};
    if (!AdjustWindowRectEx(&outer, style, FALSE, exStyle))
        throw Error("cannot work out the window's size");

    // Hidden until Show; the procedure learns of this object with WM_NCCREATE.
    if (!CreateWindowExW(exStyle, ClassName, kind.caption, style, ToScreen(place.left),
                         ToScreen(place.top), Subtract(outer.right, outer.left), Subtract(outer.bottom, outer.top),
                         nullptr, nullptr, instance, this) ||
        !window_)
        throw Error("cannot create the window");
    created_ = true;
    win32::SetCurrentScale(scale_);
    if (const double scale = win32::WindowScale(window_); scale != scale_) {
        RECT rect{};
        GetWindowRect(window_, &rect);
        const double ratio = scale / scale_;
        const RECT suggested{rect.left, rect.top, rect.left + static_cast<LONG>((rect.right - rect.left) * ratio + 0.5),
                             rect.top + static_cast<LONG>((rect.bottom - rect.top) * ratio + 0.5)};
        ScaleChanged(scale, suggested);
    }
    dc_ = GetDC(window_);
    if (!dc_)
        throw Error("the window has no device context");
    SelectObject(dc_, GetStockObject(DC_BRUSH));

    if (kind.icon) {
        // Shared icons belong to the system, which frees them with the module.
        const struct {
            WPARAM which;
            int width, height;
        } icons[] = {{ICON_BIG, SM_CXICON, SM_CYICON}, {ICON_SMALL, SM_CXSMICON, SM_CYSMICON}};
        for (const auto& icon : icons)
            if (const HANDLE handle = LoadImageW(instance, kind.icon, IMAGE_ICON, GetSystemMetrics(icon.width),
                                                 GetSystemMetrics(icon.height), LR_SHARED))
                SendMessageW(window_, WM_SETICON, icon.which, reinterpret_cast<LPARAM>(handle));
    }

    if (look_.autoRedraw || Scaled())
        RenewImage(false);
}

LRESULT CALLBACK FormWindow::Procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_NCCREATE) {
        auto* native = static_cast<FormWindow*>(reinterpret_cast<const CREATESTRUCTW*>(l)->lpCreateParams);
        const LRESULT result = DefWindowProcW(window, message, w, l);
        if (result) {
            native->window_ = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native));
            ++windowCount;
        }
        return result;
    }
    auto* native = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return native ? native->Handle(window, message, w, l) : DefWindowProcW(window, message, w, l);
}

LRESULT FormWindow::Handle(HWND hwnd, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT covers every pixel, so erasing first would only flicker
    case WM_PAINT:
        events_.PixelsChanging();
        Paint(hwnd);
        return 0;
    case WM_SIZE:
        events_.PixelsChanging();
        if ((look_.autoRedraw || Scaled()) && w != SIZE_MINIMIZED) {
            const Extent size = ClientSize();
            if (!image_ || image_->width != size.width || image_->height != size.height) {
                try {
                    RenewImage(true);
                } catch (...) {
                    image_.reset();
                    screen_.reset();
                }
            }
        }
        break;
    case WM_DPICHANGED:
        // A move to a monitor of another scale, also in the middle of a drag.
        ScaleChanged(LOWORD(w) / 96.0, *reinterpret_cast<const RECT*>(l));
        return 0;
    case WM_DISPLAYCHANGE:
        BringBack();
        break;
    case WM_SETTINGCHANGE:
        if (w == SPI_SETWORKAREA)
            BringBack();
        break;
    case WM_MOUSEACTIVATE:
        if (floats_)
            return MA_NOACTIVATE;
        break;
    case WM_WINDOWPOSCHANGING:
        // Wine's own move loop moves it without SWP_NOACTIVATE, which Wine takes for an
        // activation: it would hand the window to the window manager, which places it anew.
        if (floats_)
            reinterpret_cast<WINDOWPOS*>(l)->flags |= SWP_NOACTIVATE;
        break;
    case WM_NCLBUTTONDOWN:
        // A press on the caption would first activate the window (in Wine, whatever its style),
        // then move it; the move alone is what a floating window wants.
        if (floats_ && w == HTCAPTION)
            return DefWindowProcW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, l);
        break;
    case WM_LBUTTONDOWN:
        MouseDown(LeftButton, w, l);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        MouseDown(RightButton, w, l);
        return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        MouseDown(MiddleButton, w, l);
        return 0;
    case WM_LBUTTONDBLCLK:
        // The second press of a double-click is this, not another MouseDown.
        events_.DblClick();
        return 0;
    case WM_TIMER:
        Watch();
        events_.TimerTick(w);
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_NCDESTROY: {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        window_ = nullptr;
        dc_ = nullptr;
        // The user closed the last window: the program has nothing left to do.
        if (--windowCount == 0 && created_ && !releasing_)
            PostQuitMessage(0);
        break;
    }
    default:
        if (message == win32::ShowMessage() && message != 0) {
            ComeForward();
            return 0;
        }
        break;
    }
    return DefWindowProcW(hwnd, message, w, l);
}

Rect FormWindow::Outer() const
{
    RECT rect{};
    if (!GetWindowRect(window_, &rect))
        throw Error("cannot read the window's position");
    return Rect{ToProgram(rect.left), ToProgram(rect.top), ToProgram(rect.right), ToProgram(rect.bottom)};
}

Extent FormWindow::OuterSize() const
{
    const Rect rect = Outer();
    return Extent{Subtract(rect.right, rect.left), Subtract(rect.bottom, rect.top)};
}

Extent FormWindow::ClientSize() const noexcept
{
    RECT rect{};
    if (!GetClientRect(window_, &rect))
        return Extent{0, 0};
    return Extent{ToProgram(rect.right), ToProgram(rect.bottom)};
}

void FormWindow::Move(std::int32_t left, std::int32_t top)
{
    SetWindowPos(window_, nullptr, ToScreen(left), ToScreen(top), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::Resize(std::int32_t width, std::int32_t height)
{
    SetWindowPos(window_, nullptr, 0, 0, ToScreen(width), ToScreen(height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::SetTopmost()
{
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The shape at the screen's resolution: each rectangle's edges where its program pixels fall.
HRGN FormWindow::ScreenRegion() const
{
    const HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (!region)
        return nullptr;
    for (const Rect& r : shape_) {
        const HRGN part = CreateRectRgn(ToScreen(r.left), ToScreen(r.top), ToScreen(r.right), ToScreen(r.bottom));
        if (part) {
            CombineRgn(region, region, part, RGN_OR);
            DeleteObject(part);
        }
    }
    return region;
}

bool FormWindow::SetShape(const std::vector<Rect>* rects)
{
    std::vector<Rect> kept = rects ? *rects : std::vector<Rect>();
    std::swap(shape_, kept);
    const HRGN region = rects ? ScreenRegion() : nullptr;
    if ((!rects || region) && SetWindowRgn(window_, region, TRUE)) {
        shaped_ = rects != nullptr;
        return true;
    }
    if (region)
        DeleteObject(region);
    std::swap(shape_, kept);
    return false;
}

const std::vector<Rect>* FormWindow::Shape() const noexcept
{
    return shaped_ ? &shape_ : nullptr;
}

void FormWindow::Drag()
{
    ReleaseCapture();
    SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void FormWindow::Show()
{
    ShowWindow(window_, floats_ ? SW_SHOWNOACTIVATE : SW_SHOW);
    UpdateWindow(window_);
}

// The bare picture on the background colour, each pixel painted once.
void FormWindow::PaintBackground(HDC target, SIZE size) const
{
    const auto* picture = static_cast<const win32::Bitmap*>(look_.picture);
    const std::int32_t shownWidth = picture ? std::clamp(picture->Width(), 0, static_cast<std::int32_t>(size.cx)) : 0;
    const std::int32_t shownHeight = picture ? std::clamp(picture->Height(), 0, static_cast<std::int32_t>(size.cy)) : 0;
    SetDCBrushColor(target, look_.backColor);
    Fill(target, shownWidth, 0, size.cx - shownWidth, shownHeight);
    Fill(target, 0, shownHeight, size.cx, size.cy - shownHeight);
    if (shownWidth > 0 && shownHeight > 0) {
        const HDC source = CreateCompatibleDC(target);
        if (source) {
            const HGDIOBJ original = SelectObject(source, picture->bitmap);
            BitBlt(target, 0, 0, shownWidth, shownHeight, source, 0, 0, SRCCOPY);
            SelectObject(source, original);
            DeleteDC(source);
        }
    }
}

void FormWindow::RenewImage(bool keepDrawing)
{
    const Extent client = ClientSize();
    if (client.width <= 0 || client.height <= 0) {
        image_.reset();
        return;
    }
    const SIZE size{client.width, client.height};
    auto fresh = std::make_unique<Image>(dc_, size);
    PaintBackground(fresh->dc, size);
    // Pixel reads go to the memory behind the image, past GDI's batch.
    GdiFlush();
    std::unique_ptr<Image> bare;
    if (Scaled()) {
        bare = std::make_unique<Image>(dc_, size);
        BitBlt(bare->dc, 0, 0, size.cx, size.cy, fresh->dc, 0, 0, SRCCOPY);
    }
    if (keepDrawing && image_)
        BitBlt(fresh->dc, 0, 0, std::min(image_->width, fresh->width), std::min(image_->height, fresh->height),
               image_->dc, 0, 0, SRCCOPY);
    GdiFlush();
    image_ = std::move(fresh);
    if (!Scaled()) {
        screen_.reset();
        return;
    }
    RenewScreenImage(keepDrawing ? bare.get() : nullptr);
}

// The bare picture enlarged to the screen's resolution, and over it what was drawn in the
// program's pixels (where the image differs from `bare`), each pixel as its screen pixels.
void FormWindow::RenewScreenImage(const Image* bare)
{
    const std::int32_t w = image_->width, h = image_->height;
    auto fresh = std::make_unique<Image>(dc_, SIZE{ToScreen(w), ToScreen(h)});
    const std::uint32_t* drawn = image_->bits;
    const std::uint32_t* under = bare ? bare->bits : drawn;
    const auto at = [under, w](std::int32_t x, std::int32_t y) {
        return under[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    };
    auto* out = const_cast<std::uint32_t*>(fresh->bits);
    for (std::int32_t y = 0; y < fresh->height; ++y)
        for (std::int32_t x = 0; x < fresh->width; ++x) {
            const std::int32_t px = std::min(ProgramPixel(x, scale_), w - 1), py = std::min(ProgramPixel(y, scale_), h - 1);
            const std::size_t i = static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px);
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(fresh->width) + static_cast<std::size_t>(x)] =
                drawn[i] != under[i] ? drawn[i] : EnlargedPixel(at, w, h, scale_, x, y);
        }
    screen_ = std::move(fresh);
}

void FormWindow::ScaleChanged(double scale, const RECT& suggested)
{
    events_.PixelsChanging();
    scale_ = scale;
    win32::SetCurrentScale(scale);
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    try {
        if (Scaled() || look_.autoRedraw)
            RenewImage(true);
        else {
            image_.reset();
            screen_.reset();
        }
    } catch (...) {
        image_.reset();
        screen_.reset();
    }
    if (shaped_) {
        if (const HRGN region = ScreenRegion(); region && !SetWindowRgn(window_, region, TRUE))
            DeleteObject(region);
    }
    InvalidateRect(window_, nullptr, FALSE);
}

// A window whose face no monitor shows any more, or only where the desktop's panels now are,
// comes back by the rule Show keeps.
void FormWindow::BringBack()
{
    RECT outer{};
    if (!GetWindowRect(window_, &outer))
        return;
    const Rect rect{ToProgram(outer.left), ToProgram(outer.top), ToProgram(outer.right), ToProgram(outer.bottom)};
    const Rect place = PlaceOnMonitors(rect, shape_, platform::Monitors());  // empty unless shaped
    // Placed anew also where it is: Wine shows a window that stays where the primary was until
    // the window moves.
    SetWindowPos(window_, nullptr, ToScreen(place.left), ToScreen(place.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Asked by a later start. Another process may not bring a window forward, the window's own
// may; a topmost window goes above the others without being activated. Wine restacks its X
// window only when the order it keeps changes, and it keeps none of the others' windows.
void FormWindow::ComeForward()
{
    if (!IsWindowVisible(window_))
        return;
    BringBack();
    constexpr UINT stays = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_TOPMOST) {
        SetWindowPos(window_, HWND_NOTOPMOST, 0, 0, 0, 0, stays);
        SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, stays);
    } else {
        SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, stays);
    }
}

// Wine 8 tells a window neither of a change of the monitors nor of its X window destroyed by
// another client: what a tick can see of either is looked at once a second. A change of the
// monitors moves the virtual screen round them or changes their number. Wine's X11 driver
// names the X window in a property of the window, which it drops when the X window goes; on
// Windows no such property is ever there. A window gone from the screen cannot come back, and
// made again it would meet the same client: the program ends, unsuccessfully.
void FormWindow::Watch()
{
    // Windows itself tells of a change of the monitors, and there no other program can destroy
    // the window: only Wine leaves a look to do.
    static const bool underWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (!underWine)
        return;
    constexpr DWORD Interval = 1000;
    const DWORD now = GetTickCount();
    if (now - watched_ < Interval || !IsWindowVisible(window_))
        return;
    watched_ = now;
    const bool onX = GetPropW(window_, L"__wine_x11_whole_window") != nullptr;
    if (onX_ && !onX)
        ExitProcess(1);
    onX_ = onX;
    const std::array<int, 5> screen{GetSystemMetrics(SM_CMONITORS), GetSystemMetrics(SM_XVIRTUALSCREEN),
                                    GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                    GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    if (screen != desktop_ && desktop_[0] != 0)
        BringBack();
    desktop_ = screen;
}

void FormWindow::Paint(HWND hwnd)
{
    PAINTSTRUCT paint;
    const HDC target = BeginPaint(hwnd, &paint);
    if (target) {
        const Image* shown = Scaled() ? screen_.get() : image_.get();
        if (shown) {
            const RECT& r = paint.rcPaint;
            BitBlt(target, r.left, r.top, r.right - r.left, r.bottom - r.top, shown->dc, r.left, r.top, SRCCOPY);
        } else if (!look_.autoRedraw) {
            const Extent client = ClientSize();
            PaintBackground(target, SIZE{client.width, client.height});
        }
    }
    EndPaint(hwnd, &paint);
}

void FormWindow::MouseDown(std::int16_t button, WPARAM w, LPARAM l)
{
    int shift = 0;
    if (w & MK_SHIFT)
        shift |= ShiftMask;
    if (w & MK_CONTROL)
        shift |= CtrlMask;
    if (GetKeyState(VK_MENU) < 0)
        shift |= AltMask;
    const auto x = static_cast<std::int16_t>(LOWORD(l));
    const auto y = static_cast<std::int16_t>(HIWORD(l));
    events_.MouseDown(button, static_cast<std::int16_t>(shift), ProgramPixel(x, scale_), ProgramPixel(y, scale_));
}

void FormWindow::PictureChanged()
{
    if (look_.autoRedraw || Scaled())
        RenewImage(false);
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
}

void FormWindow::AutoRedrawChanging(bool on)
{
    if (on)
        RenewImage(false);
    else if (!Scaled())
        image_.reset();
}

Extent FormWindow::DrawingSize() const noexcept
{
    if (look_.autoRedraw || Scaled())
        return image_ ? Extent{image_->width, image_->height} : Extent{};
    return ClientSize();
}

Color FormWindow::Pixel(std::int32_t x, std::int32_t y) const
{
    if (look_.autoRedraw || Scaled()) {
        if (!image_ || x >= image_->width || y >= image_->height)
            return NoColor;
        return win32::FromDibPixel(
            image_->bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(image_->width) + static_cast<std::size_t>(x)]);
    }
    const COLORREF color = GetPixel(dc_, x, y);
    return color == CLR_INVALID ? NoColor : color;
}

void FormWindow::FillSpans(Color color, std::span<const Span> spans)
{
    const bool toImage = look_.autoRedraw || Scaled();
    if (toImage && !image_)
        return;
    fill_.Begin(toImage ? image_->dc : dc_, color);
    for (const Span& span : spans)
        fill_.Add(span.row, span.left, span.right + 1);
    fill_.Send();
    // Scaled, the screen has these spans again at its own resolution (FillScreenSpans).
    if (look_.autoRedraw && !Scaled())
        for (const Span& span : spans)
            Touch(span.left, span.row, span.right + 1, span.row + 1);
}

void FormWindow::FillScreenSpans(Color color, std::span<const Span> spans)
{
    if (!screen_)
        return;
    fill_.Begin(screen_->dc, color);
    for (const Span& span : spans) {
        fill_.Add(span.row, span.left, span.right + 1);
        Touch(span.left, span.row, span.right + 1, span.row + 1);
    }
    fill_.Send();
}

void FormWindow::Touch(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) noexcept
{
    if (!touched_) {
        touched_ = true;
        touchedLeft_ = left;
        touchedTop_ = top;
        touchedRight_ = right;
        touchedBottom_ = bottom;
        return;
    }
    touchedLeft_ = std::min(touchedLeft_, left);
    touchedTop_ = std::min(touchedTop_, top);
    touchedRight_ = std::max(touchedRight_, right);
    touchedBottom_ = std::max(touchedBottom_, bottom);
}

void FormWindow::EndDrawing()
{
    if (!touched_)
        return;
    touched_ = false;
    GdiFlush();
    const RECT touched{touchedLeft_, touchedTop_, touchedRight_, touchedBottom_};
    InvalidateRect(window_, &touched, FALSE);
}

void FormWindow::StartTimer(std::uintptr_t id, std::uint32_t milliseconds)
{
    SetTimer(window_, id, milliseconds, nullptr);
}

void FormWindow::StopTimer(std::uintptr_t id) noexcept
{
    if (window_)
        KillTimer(window_, id);
}

} // namespace

namespace platform {

WindowPtr MakeWindow(const WindowKind& kind, const WindowPlace& place, const Look& look, WindowEvents& events)
{
    WindowPtr window(new FormWindow(look, events));
    static_cast<FormWindow&>(*window).Create(kind, place);
    return window;
}

Window* WindowByHandle(std::uintptr_t handle) noexcept
{
    const HWND window = reinterpret_cast<HWND>(handle);
    wchar_t name[sizeof ClassName / sizeof ClassName[0] + 1] = {};
    if (!window || !GetClassNameW(window, name, sizeof name / sizeof name[0]) || std::wcscmp(name, ClassName) != 0)
        return nullptr;
    return reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

} // namespace platform
} // namespace forms
