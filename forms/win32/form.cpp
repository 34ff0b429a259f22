#include "forms/form.h"

#include "forms/application.h"
#include "forms/circle_raster.h"
#include "forms/errors.h"
#include "forms/numbers.h"
#include "forms/reach.h"
#include "forms/timer.h"
#include "native.h"

#include <algorithm>

namespace forms {

namespace {

constexpr wchar_t ClassName[] = L"FormsRunTimeForm";
constexpr Color NoColor = 0xFFFFFFFF;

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

} // namespace win32

struct Form::Native {
    explicit Native(Form& form) noexcept : owner(form) {}
    ~Native();
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    void Create(const FormDefinition& definition);
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(HWND hwnd, UINT message, WPARAM w, LPARAM l);

    RECT WindowRect() const;
    SIZE Client() const;
    double PixelsX(float units) const { return scaleMode == ScaleTwips ? static_cast<double>(units) / twipsX : units; }
    double PixelsY(float units) const { return scaleMode == ScaleTwips ? static_cast<double>(units) / twipsY : units; }
    float UnitsX(std::int32_t pixels) const { return static_cast<float>(pixels) * (scaleMode == ScaleTwips ? twipsX : 1.0f); }
    float UnitsY(std::int32_t pixels) const { return static_cast<float>(pixels) * (scaleMode == ScaleTwips ? twipsY : 1.0f); }
    void MoveTo(std::int32_t left, std::int32_t top) const;

    void PaintBackground(HDC target, SIZE size) const;
    void RenewImage(bool keepDrawing);
    void Paint(HWND hwnd);
    void MouseDown(std::int16_t button, WPARAM w, LPARAM l);

    Form& owner;
    HWND window = nullptr;
    HDC dc = nullptr;        // the window's own, for good (CS_OWNDC)
    bool created = false;    // CreateWindowEx has returned
    bool releasing = false;  // the form destroys its window itself: that ends nothing
    bool floats = false;     // never activated: neither shown nor clicked takes the keyboard
    float twipsX = 15, twipsY = 15;
    std::int16_t scaleMode = ScaleTwips;
    std::int16_t fillStyle = FillTransparent;
    Color backColor = 0xFFFFFF;
    Color fillColor = 0;
    bool autoRedraw = false;
    forms::Picture picture;
    std::unique_ptr<Image> image;  // while AutoRedraw is on and the client area is not empty
};

Form::Native::~Native()
{
    if (window) {
        releasing = true;
        DestroyWindow(window);
    }
}

void Form::Native::Create(const FormDefinition& definition)
{
    if (definition.ScaleMode != ScaleTwips && definition.ScaleMode != ScalePixels)
        throw Error("invalid scale mode");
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

    twipsX = Screen.TwipsPerPixelX();
    twipsY = Screen.TwipsPerPixelY();
    scaleMode = definition.ScaleMode;
    fillStyle = definition.FillStyle;
    backColor = definition.BackColor & 0xFFFFFFu;
    if (definition.Picture)
        picture = Picture::FromResource(definition.Picture);

    DWORD style = WS_POPUP;
    if (definition.BorderStyle != BorderNone) {
        style = WS_OVERLAPPEDWINDOW;
        if (!definition.MinButton)
            style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
        if (!definition.MaxButton)
            style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
    }
    floats = Floats(definition);
    const DWORD exStyle = (definition.ShowInTaskbar ? 0 : WS_EX_TOOLWINDOW) | (floats ? WS_EX_NOACTIVATE : 0);
    RECT outer{0, 0, RoundToInt32(static_cast<double>(definition.ClientWidth) / twipsX),
               RoundToInt32(static_cast<double>(definition.ClientHeight) / twipsY)};
    if (!AdjustWindowRectEx(&outer, style, FALSE, exStyle))
        throw Error("cannot work out the window's size");
    const std::int32_t left = RoundToInt32(static_cast<double>(definition.Left) / twipsX);
    const std::int32_t top = RoundToInt32(static_cast<double>(definition.Top) / twipsY);

    // Hidden until Show; the procedure learns of this object with WM_NCCREATE.
    if (!CreateWindowExW(exStyle, ClassName, definition.Caption ? definition.Caption : L"", style, left, top,
                         Subtract(outer.right, outer.left), Subtract(outer.bottom, outer.top), nullptr,
                         nullptr, instance, this) ||
        !window)
        throw Error("cannot create the window");
    created = true;
    dc = GetDC(window);
    if (!dc)
        throw Error("the window has no device context");
    SelectObject(dc, GetStockObject(DC_BRUSH));

    if (definition.Icon) {
        // Shared icons belong to the system, which frees them with the module.
        const struct {
            WPARAM which;
            int width, height;
        } icons[] = {{ICON_BIG, SM_CXICON, SM_CYICON}, {ICON_SMALL, SM_CXSMICON, SM_CYSMICON}};
        for (const auto& icon : icons)
            if (const HANDLE handle = LoadImageW(instance, definition.Icon, IMAGE_ICON, GetSystemMetrics(icon.width),
                                                 GetSystemMetrics(icon.height), LR_SHARED))
                SendMessageW(window, WM_SETICON, icon.which, reinterpret_cast<LPARAM>(handle));
    }

    if (definition.AutoRedraw)
        RenewImage(false);
    autoRedraw = definition.AutoRedraw;
}

LRESULT CALLBACK Form::Native::Procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == WM_NCCREATE) {
        auto* native = static_cast<Native*>(reinterpret_cast<const CREATESTRUCTW*>(l)->lpCreateParams);
        const LRESULT result = DefWindowProcW(window, message, w, l);
        if (result) {
            native->window = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native));
            ++windowCount;
        }
        return result;
    }
    auto* native = reinterpret_cast<Native*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return native ? native->Handle(window, message, w, l) : DefWindowProcW(window, message, w, l);
}

LRESULT Form::Native::Handle(HWND hwnd, UINT message, WPARAM w, LPARAM l)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT covers every pixel, so erasing first would only flicker
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_SIZE:
        if (autoRedraw && w != SIZE_MINIMIZED) {
            const SIZE size = Client();
            if (!image || image->width != size.cx || image->height != size.cy) {
                try {
                    RenewImage(true);
                } catch (...) {
                    image.reset();
                }
            }
        }
        break;
    case WM_MOUSEACTIVATE:
        if (floats)
            return MA_NOACTIVATE;
        break;
    case WM_WINDOWPOSCHANGING:
        // Wine's own move loop moves it without SWP_NOACTIVATE, which Wine takes for an
        // activation: it would hand the window to the window manager, which places it anew.
        if (floats)
            reinterpret_cast<WINDOWPOS*>(l)->flags |= SWP_NOACTIVATE;
        break;
    case WM_NCLBUTTONDOWN:
        // A press on the caption would first activate the window (in Wine, whatever its style),
        // then move it; the move alone is what a floating window wants.
        if (floats && w == HTCAPTION)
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
        try {
            owner.Form_DblClick();
        } catch (...) {
        }
        return 0;
    case WM_TIMER:
        if (w >= 1 && w <= owner.timers_.size())
            owner.timers_[w - 1]->Raise();
        return 0;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_NCDESTROY: {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        window = nullptr;
        dc = nullptr;
        // The user closed the last window: the program has nothing left to do.
        if (--windowCount == 0 && created && !releasing)
            PostQuitMessage(0);
        break;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, w, l);
}

RECT Form::Native::WindowRect() const
{
    RECT rect{};
    if (!GetWindowRect(window, &rect))
        throw Error("cannot read the window's position");
    return rect;
}

SIZE Form::Native::Client() const
{
    RECT rect{};
    if (!GetClientRect(window, &rect))
        return SIZE{0, 0};
    return SIZE{rect.right, rect.bottom};
}

void Form::Native::MoveTo(std::int32_t left, std::int32_t top) const
{
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The bare picture on the background colour, each pixel painted once.
void Form::Native::PaintBackground(HDC target, SIZE size) const
{
    const std::int32_t shownWidth = std::clamp(picture.Width(), 0, static_cast<std::int32_t>(size.cx));
    const std::int32_t shownHeight = std::clamp(picture.Height(), 0, static_cast<std::int32_t>(size.cy));
    SetDCBrushColor(target, backColor);
    Fill(target, shownWidth, 0, size.cx - shownWidth, shownHeight);
    Fill(target, 0, shownHeight, size.cx, size.cy - shownHeight);
    if (shownWidth > 0 && shownHeight > 0) {
        const HDC source = CreateCompatibleDC(target);
        if (source) {
            const HGDIOBJ original = SelectObject(source, picture.native()->bitmap);
            BitBlt(target, 0, 0, shownWidth, shownHeight, source, 0, 0, SRCCOPY);
            SelectObject(source, original);
            DeleteDC(source);
        }
    }
}

void Form::Native::RenewImage(bool keepDrawing)
{
    const SIZE size = Client();
    if (size.cx <= 0 || size.cy <= 0) {
        image.reset();
        return;
    }
    auto fresh = std::make_unique<Image>(dc, size);
    PaintBackground(fresh->dc, size);
    if (keepDrawing && image)
        BitBlt(fresh->dc, 0, 0, std::min(image->width, fresh->width), std::min(image->height, fresh->height),
               image->dc, 0, 0, SRCCOPY);
    // Pixel reads go to the memory behind the image, past GDI's batch.
    GdiFlush();
    image = std::move(fresh);
}

void Form::Native::Paint(HWND hwnd)
{
    PAINTSTRUCT paint;
    const HDC target = BeginPaint(hwnd, &paint);
    if (target) {
        if (image) {
            const RECT& r = paint.rcPaint;
            BitBlt(target, r.left, r.top, r.right - r.left, r.bottom - r.top, image->dc, r.left, r.top, SRCCOPY);
        } else if (!autoRedraw) {
            PaintBackground(target, Client());
        }
    }
    EndPaint(hwnd, &paint);
}

void Form::Native::MouseDown(std::int16_t button, WPARAM w, LPARAM l)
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
    try {
        owner.Form_MouseDown(button, static_cast<std::int16_t>(shift), UnitsX(x), UnitsY(y));
    } catch (...) {
    }
}

Form::Form(const FormDefinition& definition) : definition_(definition) {}

Form::~Form() = default;

Form::Native& Form::Loaded()
{
    if (native_ && native_->window)
        return *native_;
    native_.reset();  // what a window destroyed by the user left
    auto native = std::make_unique<Native>(*this);
    native->Create(definition_);
    native_ = std::move(native);
    for (std::size_t i = 0; i < timers_.size(); ++i)
        if (timers_[i]->Interval() > 0)  // an interval of 0 means the timer is off
            SetTimer(native_->window, i + 1, timers_[i]->Interval(), nullptr);
    try {
        Form_Load();
    } catch (...) {
    }
    return *native_;
}

HWND Form::hWnd()
{
    return Loaded().window;
}

float Form::Left()
{
    Native& native = Loaded();
    return static_cast<float>(native.WindowRect().left) * native.twipsX;
}

void Form::SetLeft(float twips)
{
    Native& native = Loaded();
    const std::int32_t left = RoundToInt32(static_cast<double>(twips) / native.twipsX);
    native.MoveTo(left, native.WindowRect().top);
}

float Form::Top()
{
    Native& native = Loaded();
    return static_cast<float>(native.WindowRect().top) * native.twipsY;
}

void Form::SetTop(float twips)
{
    Native& native = Loaded();
    const std::int32_t top = RoundToInt32(static_cast<double>(twips) / native.twipsY);
    native.MoveTo(native.WindowRect().left, top);
}

float Form::Width()
{
    Native& native = Loaded();
    const RECT rect = native.WindowRect();
    return static_cast<float>(Subtract(rect.right, rect.left)) * native.twipsX;
}

float Form::Height()
{
    Native& native = Loaded();
    const RECT rect = native.WindowRect();
    return static_cast<float>(Subtract(rect.bottom, rect.top)) * native.twipsY;
}

void Form::Show()
{
    Native& native = Loaded();
    RECT rect = native.WindowRect();
    if (!MonitorFromRect(&rect, MONITOR_DEFAULTTONULL)) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &monitor)) {
            rect = IntoArea(rect, monitor.rcWork);
            native.MoveTo(rect.left, rect.top);
        }
    }
    ShowWindow(native.window, native.floats ? SW_SHOWNOACTIVATE : SW_SHOW);
    UpdateWindow(native.window);
}

std::int16_t Form::ScaleMode()
{
    return Loaded().scaleMode;
}

void Form::SetScaleMode(std::int16_t mode)
{
    Native& native = Loaded();
    if (mode != ScaleTwips && mode != ScalePixels)
        throw Error("invalid scale mode");
    native.scaleMode = mode;
}

float Form::ScaleWidth()
{
    Native& native = Loaded();
    return native.UnitsX(native.Client().cx);
}

float Form::ScaleHeight()
{
    Native& native = Loaded();
    return native.UnitsY(native.Client().cy);
}

bool Form::AutoRedraw()
{
    return Loaded().autoRedraw;
}

void Form::SetAutoRedraw(bool on)
{
    Native& native = Loaded();
    if (on == native.autoRedraw)
        return;
    if (on)
        native.RenewImage(false);
    else
        native.image.reset();
    native.autoRedraw = on;
}

const Picture& Form::Picture()
{
    return Loaded().picture;
}

void Form::SetPicture(forms::Picture picture)
{
    Native& native = Loaded();
    native.picture = std::move(picture);
    if (native.autoRedraw)
        native.RenewImage(false);
    InvalidateRect(native.window, nullptr, FALSE);
    UpdateWindow(native.window);
}

Color Form::Point(float x, float y)
{
    Native& native = Loaded();
    const std::int32_t px = RoundToInt32(native.PixelsX(x));
    const std::int32_t py = RoundToInt32(native.PixelsY(y));
    if (native.autoRedraw) {
        // The image has the client area's size, so its bounds are the client area's.
        const Image* image = native.image.get();
        if (!image || px < 0 || py < 0 || px >= image->width || py >= image->height)
            return NoColor;
        return win32::FromDibPixel(
            image->bits[static_cast<std::size_t>(py) * static_cast<std::size_t>(image->width) + static_cast<std::size_t>(px)]);
    }
    const SIZE client = native.Client();
    if (px < 0 || py < 0 || px >= client.cx || py >= client.cy)
        return NoColor;
    const COLORREF color = GetPixel(native.dc, px, py);
    return color == CLR_INVALID ? NoColor : color;
}

Color Form::FillColor()
{
    return Loaded().fillColor;
}

void Form::SetFillColor(Color color)
{
    Loaded().fillColor = color & 0xFFFFFFu;
}

void Form::Circle(float x, float y, float radius, Color color)
{
    Native& native = Loaded();
    HDC target = native.dc;
    SIZE size{};
    if (native.autoRedraw) {
        if (!native.image)
            return;  // an empty client area
        target = native.image->dc;
        size = SIZE{native.image->width, native.image->height};
    } else {
        size = native.Client();
    }
    const Disc disc(native.PixelsX(x), native.PixelsY(y), native.PixelsX(radius));
    // Only the rows and columns inside the client area: a huge circle costs no more.
    const std::int32_t first = std::max<std::int32_t>(disc.Top(), 0);
    const std::int32_t last = std::min<std::int32_t>(disc.Bottom(), size.cy - 1);
    std::int32_t touchedLeft = size.cx, touchedTop = size.cy, touchedRight = 0, touchedBottom = 0;
    const auto span = [&](std::int32_t row, std::int32_t left, std::int32_t right) {
        left = std::max<std::int32_t>(left, 0);
        right = std::min<std::int32_t>(right, size.cx - 1);
        if (left > right)
            return;
        PatBlt(target, left, row, right - left + 1, 1, PATCOPY);
        touchedLeft = std::min(touchedLeft, left);
        touchedTop = std::min(touchedTop, row);
        touchedRight = std::max(touchedRight, right + 1);
        touchedBottom = std::max(touchedBottom, row + 1);
    };
    const bool solid = native.fillStyle == FillSolid;
    SetDCBrushColor(target, color & 0xFFFFFFu);
    for (std::int32_t row = first; row <= last; ++row) {
        std::int32_t left = 0, right = 0, innerLeft = 0, innerRight = 0;
        if (!disc.Row(row, left, right))
            continue;
        // Solid, the fill covers the inner part next; transparent, it must stay as it is.
        if (!solid && disc.InnerRow(row, innerLeft, innerRight)) {
            span(row, left, innerLeft - 1);
            span(row, innerRight + 1, right);
        } else {
            span(row, left, right);
        }
    }
    if (solid) {
        SetDCBrushColor(target, native.fillColor);
        for (std::int32_t row = first; row <= last; ++row) {
            std::int32_t left = 0, right = 0;
            if (disc.InnerRow(row, left, right))
                span(row, left, right);
        }
    }
    if (native.autoRedraw && touchedLeft < touchedRight) {
        GdiFlush();
        const RECT touched{touchedLeft, touchedTop, touchedRight, touchedBottom};
        InvalidateRect(native.window, &touched, FALSE);
    }
}

} // namespace forms
