/*
 * Drives forms from the tests through a real X server: shows them, reads their pixels and place
 * back, and sends them presses and close requests as X events. The helpers that act on a form send
 * their requests first, then settle the connection and let the program handle its events, so a
 * test can check the result as soon as they return. The rest starts a separate Xvfb and, when an
 * environment variable asks for it, turns the test binary into a probe that reports and exits.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>

namespace formtest {

// The result is empty whatever the call does, which is not the same as a list with no alerts in
// it.
std::optional<std::vector<std::string>> AlertsDuring(const std::function<void()>& call)
{
    call();
    return std::nullopt;
}

using namespace x11test;

// Shows the form and waits until it is on the screen and painted.
void ShowAndPaint(forms::Form& form)
{
    form.Show();
    const auto end = Clock::now() + milliseconds(3000);
    // After three seconds the wait ends without a failure of its own, so a window that never shows
    // is left to the caller's checks.
    while (!Viewable(IdOf(form)) && Clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
    Settle();
    forms::DoEvents();
    Settle();
}

// The window's pixels as the server shows them, in the run time's colours.
std::vector<forms::Color> OnScreen(forms::Form& form, int width, int height)
{
    Settle();
    XImage* image = XGetImage(Server(), IdOf(form), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    std::vector<forms::Color> colors;
    if (!image) {
        ADD_FAILURE() << "cannot read the window";
        return colors;
    }
    // Moves a channel down to the low byte by its mask: with mask 0xFF0000 the shift is 16, and
    // pixel 0x123456 gives 0x12.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        const int shift = std::countr_zero(mask);
        return static_cast<forms::Color>((pixel & mask) >> shift) & 0xFFu;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Red goes lowest and blue highest: 0x123456 from a server with red in the high byte
            // becomes 0x563412.
            colors.push_back(channel(pixel, image->red_mask) | channel(pixel, image->green_mask) << 8 |
                             channel(pixel, image->blue_mask) << 16);
        }
    XDestroyImage(image);
    return colors;
}

void Repaint(forms::Form& form)
{
    XClearArea(Server(), IdOf(form), 0, 0, 0, 0, True);  // an Expose of the whole window
    Settle();
    forms::DoEvents();
}

bool Exists(HWND window)
{
    return forms::platform::WindowByHandle(reinterpret_cast<std::uintptr_t>(window)) != nullptr;
}

bool IsShown(HWND window)
{
    return Viewable(XWindowOf(window));
}

// Asked of the server: where the window is on the root and how large. Without a window manager
// there is no frame, so the outer rectangle is the window's own.
RECT ScreenRect(forms::Form& form)
{
    Settle();
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(Server(), IdOf(form), DefaultRootWindow(Server()), 0, 0, &x, &y, &child);
    const Size size = ClientSizeOnScreen(form);
    // Right and bottom lie one past the last pixel: a 300 by 200 window at (10, 20) ends at (310,
    // 220).
    return {x, y, x + size.width, y + size.height};
}

Size ClientSizeOnScreen(forms::Form& form)
{
    Settle();
    Window root = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    EXPECT_TRUE(XGetGeometry(Server(), IdOf(form), &root, &x, &y, &width, &height, &border, &depth));
    return {static_cast<int>(width), static_cast<int>(height)};
}

// Without a window manager nothing is reserved: the whole screen.
RECT PrimaryWorkArea()
{
    const int screen = DefaultScreen(Server());
    return {0, 0, DisplayWidth(Server(), screen), DisplayHeight(Server(), screen)};
}

namespace {

// Server time for the presses sent here: far apart unless a double-click asks otherwise.
Time pressTime = 100000;

unsigned XButton(Button button)
{
    switch (button) {
    case Button::Left: return Button1;
    case Button::Right: return Button3;
    case Button::Middle: break;
    }
    return Button2;
}

// A press as the server reports it, sent to the window.
void SendPress(forms::Form& form, unsigned button, unsigned state, Time time, int x, int y)
{
    // Root coordinates must agree with the window's real place: a press at (5, 6) in a window at
    // (10, 20) is (15, 26) on the root.
    const RECT place = ScreenRect(form);
    XEvent event{};
    event.xbutton.type = ButtonPress;
    event.xbutton.window = IdOf(form);
    event.xbutton.root = DefaultRootWindow(Server());
    event.xbutton.time = time;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.x_root = place.left + x;
    event.xbutton.y_root = place.top + y;
    event.xbutton.state = state;
    event.xbutton.button = button;
    event.xbutton.same_screen = True;
    XSendEvent(Server(), IdOf(form), False, ButtonPressMask, &event);
}

} // namespace

void Press(forms::Form& form, Button button, Keys keys, int x, int y)
{
    // Ten seconds on from the last press, so that two calls in a row do not pair up as a
    // double-click.
    pressTime += 10000;
    const unsigned state = (keys.shift ? x11test::XShiftMask : 0u) | (keys.control ? ControlMask : 0u) |
                           (keys.alt ? Mod1Mask : 0u);
    SendPress(form, XButton(button), state, pressTime, x, y);
    Settle();
    forms::DoEvents();
}

void DoubleClick(forms::Form& form, Button button, int x, int y)
{
    // Both presses are sent before the program handles either, 100 ms apart by their own time
    // stamps, however slowly the test runs. No releases are sent.
    pressTime += 10000;
    SendPress(form, XButton(button), 0, pressTime, x, y);
    SendPress(form, XButton(button), 0, pressTime + 100, x, y);
    Settle();
    forms::DoEvents();
}

// What a window manager sends when the user closes the window.
void CloseAsTheUserDoes(forms::Form& form)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = IdOf(form);
    close.xclient.message_type = XInternAtom(Server(), "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(Server(), "WM_DELETE_WINDOW", False));
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it selected.
    XSendEvent(Server(), IdOf(form), False, NoEventMask, &close);
    Settle();
    forms::DoEvents();
}

} // namespace formtest

namespace x11test {

// Returns the display's name, or an empty string on failure. The process is the caller's to end,
// and an empty name can still come with a live one: if the server starts but reports no number in
// time, pid holds it.
std::string StartOwnServer(pid_t& pid, const std::vector<std::string>& extra)
{
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    // Only the write end is for the child, which inherits it under the number passed on its
    // command line.
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(ends[1]);
    std::vector<std::string> words{"Xvfb", "-displayfd", fd};
    words.insert(words.end(), extra.begin(), extra.end());
    for (const char* word : {"-nolisten", "tcp", "-noreset"})
        words.emplace_back(word);
    // These pointers lead into the strings of words, which must stay unchanged until the spawn.
    std::vector<char*> arguments;
    for (std::string& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&pid, "Xvfb", &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed the child holds the write end, so if it dies early the read sees the
    // end of the pipe instead of waiting for the timeout.
    close(ends[1]);
    std::string number;
    pollfd readable{ends[0], POLLIN, 0};
    char c = 0;
    // The ten seconds count for each byte anew. The newline ends the number and stays in c as
    // proof that it is whole: "99" and a newline give ":99".
    while (!failed && poll(&readable, 1, 10000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ends[0]);
    if (failed)
        pid = 0;
    return c == '\n' && !number.empty() ? ":" + number : std::string();
}

} // namespace x11test

namespace {

using namespace x11test;

// Runs while the program's globals are set up, before main, so a probe process never gets as far
// as running a test.
[[maybe_unused]] const bool probing = [] {
    const char* report = std::getenv(ProbeVariable);
    if (!report)
        return false;
    std::string text;
    for (const auto& ask : std::vector<std::function<std::string()>>{
             [] { return forms::ToAnsi(forms::App.Path()); }, [] { return forms::ToAnsi(forms::App.EXEName()); },
             [] { return std::string(forms::App.PrevInstance() ? "1" : "0"); }}) {
        // Each question is caught by itself, so one that fails still leaves its line, and the
        // report has three lines in a fixed order.
        try {
            text += ask();
        } catch (const forms::Error&) {
            text += "error";
        }
        text += "\n";
    }
    // Written whole under another name first: a test that waits for the report reads it whole.
    const std::string written = std::string(report) + ".part";
    WriteFileBytes(forms::FromAnsi(written), text);
    std::rename(written.c_str(), report);
    // Stays alive after the report until a signal ends it. The loop is needed because pause
    // returns once a signal has been handled.
    if (std::getenv(ProbeStaysVariable))
        for (;;)
            pause();
    std::_Exit(0);
}();

} // namespace
