#include "native.h"

namespace forms::win32 {

namespace {

// How long after showing a window a window manager may still be placing it (Wine's).
constexpr DWORD PlacingMilliseconds = 1000;

} // namespace

void Placing::Start(HWND window) noexcept
{
    RECT rect{};
    active = GetWindowRect(window, &rect) != FALSE;
    wanted = POINT{rect.left, rect.top};
    since = GetTickCount();
}

// Under Wine, some window managers place a new window by their own rules whatever it asks, yet
// carry out a move asked for later. Only their first move is undone: what comes after is the
// user's.
void Placing::Moved(HWND window, const WINDOWPOS& position) noexcept
{
    if (!active || (position.flags & SWP_NOMOVE))
        return;
    if (GetTickCount() - since > PlacingMilliseconds) {
        active = false;
        return;
    }
    if (position.x == wanted.x && position.y == wanted.y)
        return;
    active = false;
    SetWindowPos(window, nullptr, wanted.x, wanted.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace forms::win32
