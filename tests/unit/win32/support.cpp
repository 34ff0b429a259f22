// The Windows side of the shared tests' support: the window as the system holds it, and input as
// the system delivers it.
#include "form_testing.h"
#include "winapi.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <iterator>

namespace formtest {

// The user, on a thread of its own: the program's thread waits in the box. A message box's text
// is its static control's, 0xFFFF on Windows; Wine numbers it 100.
struct AlertCloser {
    std::vector<std::string> seen;
    std::atomic<bool> done{false};

    static DWORD WINAPI Run(void* self)
    {
        auto& closer = *static_cast<AlertCloser*>(self);
        while (!closer.done) {
            const HWND box = FindWindowA("#32770", "Tarvell's Glimmerkin");
            DWORD process = 0;
            if (box && GetWindowThreadProcessId(box, &process) && process == GetCurrentProcessId()) {
                char text[1024] = "";
                if (GetDlgItemTextA(box, 0xFFFF, text, sizeof text) == 0)
                    GetDlgItemTextA(box, 100, text, sizeof text);
                closer.seen.emplace_back(text);
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                while (IsWindow(box))
                    Sleep(10);
            }
            Sleep(10);
        }
        return 0;
    }
};

std::optional<std::vector<std::string>> AlertsDuring(const std::function<void()>& call)
{
    AlertCloser closer;
    const HANDLE user = CreateThread(nullptr, 0, &AlertCloser::Run, &closer, 0, nullptr);
    if (!user)
        throw std::runtime_error("cannot start the user's thread");
    call();
    closer.done = true;
    WaitForSingleObject(user, INFINITE);
    CloseHandle(user);
    return closer.seen;
}

// Visible but not activated: without a window manager Wine takes seconds to take down a
// window that was activated, as Show does.
void ShowAndPaint(forms::Form& form)
{
    ShowWindow(form.hWnd(), SW_SHOWNOACTIVATE);
    UpdateWindow(form.hWnd());
}

std::vector<forms::Color> OnScreen(forms::Form& form, int width, int height)
{
    const HWND window = form.hWnd();
    UpdateWindow(window);
    const HDC dc = GetDC(window);
    std::vector<forms::Color> colors;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colors.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return colors;
}

void Repaint(forms::Form& form)
{
    InvalidateRect(form.hWnd(), nullptr, FALSE);
    UpdateWindow(form.hWnd());
}

bool Exists(HWND window)
{
    return IsWindow(window) != FALSE;
}

bool IsShown(HWND window)
{
    return IsWindowVisible(window) != FALSE;
}

RECT ScreenRect(forms::Form& form)
{
    RECT r{};
    EXPECT_TRUE(GetWindowRect(form.hWnd(), &r));
    return r;
}

Size ClientSizeOnScreen(forms::Form& form)
{
    RECT r{};
    EXPECT_TRUE(GetClientRect(form.hWnd(), &r));
    return {r.right - r.left, r.bottom - r.top};
}

RECT PrimaryWorkArea()
{
    RECT work{};
    EXPECT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    return work;
}

namespace {

struct ButtonMessages {
    UINT down, up, doubleClick;
    WPARAM key;
};

ButtonMessages MessagesOf(Button button)
{
    switch (button) {
    case Button::Left: return {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, MK_LBUTTON};
    case Button::Right: return {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, MK_RBUTTON};
    case Button::Middle: break;
    }
    return {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, MK_MBUTTON};
}

LPARAM At(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// The keys held while a message is handled: in its flags, and in the thread's keyboard state
// where Alt, which the flags leave out, is read.
class HeldKeys {
public:
    explicit HeldKeys(Keys keys) : keys_(keys)
    {
        GetKeyboardState(saved_);
        BYTE held[256];
        std::copy(std::begin(saved_), std::end(saved_), held);
        held[VK_SHIFT] = keys.shift ? 0x80 : 0;
        held[VK_CONTROL] = keys.control ? 0x80 : 0;
        held[VK_MENU] = keys.alt ? 0x80 : 0;
        SetKeyboardState(held);
    }
    ~HeldKeys() { SetKeyboardState(saved_); }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    WPARAM Flags() const { return (keys_.shift ? MK_SHIFT : 0) | (keys_.control ? MK_CONTROL : 0); }

private:
    Keys keys_;
    BYTE saved_[256] = {};
};

} // namespace

void Press(forms::Form& form, Button button, Keys keys, int x, int y)
{
    const ButtonMessages m = MessagesOf(button);
    const HeldKeys held(keys);
    SendMessageW(form.hWnd(), m.down, m.key | held.Flags(), At(x, y));
    SendMessageW(form.hWnd(), m.up, held.Flags(), At(x, y));
}

// What Windows sends for a double-click on a window whose class asks for them.
void DoubleClick(forms::Form& form, Button button, int x, int y)
{
    const ButtonMessages m = MessagesOf(button);
    const HWND window = form.hWnd();
    SendMessageW(window, m.down, m.key, At(x, y));
    SendMessageW(window, m.up, 0, At(x, y));
    SendMessageW(window, m.doubleClick, m.key, At(x, y));
    SendMessageW(window, m.up, 0, At(x, y));
}

void CloseAsTheUserDoes(forms::Form& form)
{
    SendMessageW(form.hWnd(), WM_CLOSE, 0, 0);
}

} // namespace formtest
