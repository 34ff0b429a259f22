// End and the connection to the display. (When timers tick: tests/pure/timer_schedule_test.cpp.)
#include "support.h"

namespace {

using namespace x11test;

// ---- The end ----

TEST(X11EndDeathTest, EndCarriesOutWhatWasAskedAndEndsAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a forked copy would share the connection
    const std::string mark = "sent before the end";
    const Atom property = XInternAtom(Server(), "FORMS_X11_END_TEST", False);
    // A value left on the root by an earlier run would pass for the one End sends, so it is
    // deleted, and settled, before the child starts. The restarted child runs these lines again,
    // also ahead of its own request.
    XDeleteProperty(Server(), DefaultRootWindow(Server()), property);
    Settle();
    EXPECT_EXIT(
        {
            // Buffered only: End must see it carried out before the process goes.
            xcb_connection_t* connection = forms::x11::Connection();
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, forms::x11::Root(), static_cast<xcb_atom_t>(property),
                                XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(mark.size()), mark.data());
            forms::End();
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
    // The child has exited by now, and the root window outlives its connection, so the property is
    // still there to read. Reading with delete set to True also takes it off the root again.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(Server(), DefaultRootWindow(Server()), property, 0, 100, True, XA_STRING, &type, &format,
                       &count, &rest, &data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), count), mark);
    XFree(data);
}

TEST(X11DisplayDeathTest, WithoutADisplayTheFirstUseRaises)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both uses have to raise, while GetCursorPos only returns false; 7 stands for all three
    // together, and 1 for anything else.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            const forms::FormDefinition d = Definition(5, 4);
            forms::Form form(d);
            int raised = 0;
            for (const auto& use : std::vector<std::function<void()>>{
                     [&] { form.hWnd(); }, [] { forms::Screen.Width(); }}) {
                // Each use is caught by itself, so the second must raise too, after the first has
                // already failed.
                try {
                    use();
                } catch (const forms::Error&) {
                    ++raised;
                }
            }
            POINT p{};
            std::_Exit(raised == 2 && !GetCursorPos(&p) ? 7 : 1);
        },
        testing::ExitedWithCode(7), "");
}

} // namespace
