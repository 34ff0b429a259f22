// A server whose largest request is 4 MiB (its least with BIG-REQUESTS, which Xvfb always has):
// an image larger than that goes up in parts, and the connection stays up. The server is the
// test's own, so the case runs in a process of its own that connects to it.
#include "support.h"

#include <csignal>

namespace {

using namespace x11test;

// Set by the test for its own process, which reads the display from it.
constexpr char ServerVariable[] = "FORMS_X11_LARGEST_REQUEST_DISPLAY";

// The number of failures.
int LargeRepaint()
{
    // 1400 x 1000 pixels of 4 bytes, 5,600,000 bytes: more than the largest request.
    constexpr int Width = 1400, Height = 1000;
    forms::FormDefinition d = Definition(Width, Height, 10, 10);
    d.AutoRedraw = true;
    forms::Form form(d);
    ShowAndPaint(form);
    // The persistent image, other than the bare picture the server keeps.
    form.SetFillColor(0x0000FF);
    for (int i = 0; i < 8; ++i)
        form.Circle(static_cast<float>(25 + 50 * i), 900, 20, 0x0000FF);
    Repaint(form);  // all of it from the persistent image
    const std::vector<forms::Color> shown = OnScreen(form, Width, Height), read = Points(form, Width, Height);
    int failures = 0;
    if (xcb_connection_has_error(forms::x11::Connection()))
        std::fprintf(stderr, "the program's connection is down\n"), ++failures;
    if (shown != read)
        std::fprintf(stderr, "the window does not show the persistent image\n"), ++failures;
    if (read[900 * Width + 25] != 0x0000FF)
        std::fprintf(stderr, "no circle in the persistent image\n"), ++failures;

    // Blacked out behind the program's back, a part not at the left edge is asked for again:
    // its rows are a narrower rectangle than the image's.
    constexpr int Left = 333, Top = 100, Right = 1333, Bottom = 950;
    XGCValues values{};
    const GC gc = XCreateGC(Server(), IdOf(form), GCForeground, &values);
    XFillRectangle(Server(), IdOf(form), gc, 0, 0, Width, Height);
    XFreeGC(Server(), gc);
    XClearArea(Server(), IdOf(form), Left, Top, Right - Left, Bottom - Top, True);
    Settle();
    forms::DoEvents();
    const std::vector<forms::Color> again = OnScreen(form, Width, Height);
    int wrong = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * Width + x);
            const bool asked = x >= Left && x < Right && y >= Top && y < Bottom;
            wrong += again[at] != (asked ? read[at] : 0u);
        }
    if (wrong != 0)
        std::fprintf(stderr, "%d pixels differ after the part was asked for\n", wrong), ++failures;
    return failures;
}

TEST(X11LargestRequest, AnImageLargerThanTheServersLargestRequestGoesUpInPartsAndShowsWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process the test starts finds the server here, and starts none of its own.
    const char* given = std::getenv(ServerVariable);
    pid_t server = 0;
    // Its requests at most 4 MiB.
    const std::string name = given ? given : StartOwnServer(server, {"-maxbigreqsize", "1", "-screen", "0", "1600x1200x24"});
    if (name.empty())
        GTEST_SKIP() << "no Xvfb started";
    setenv(ServerVariable, name.c_str(), 1);
    EXPECT_EXIT(
        {
            setenv("DISPLAY", name.c_str(), 1);
            std::_Exit(LargeRepaint());
        },
        testing::ExitedWithCode(0), "");
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        unsetenv(ServerVariable);
    }
}

} // namespace
