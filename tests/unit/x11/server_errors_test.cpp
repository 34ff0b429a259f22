// The server's errors kept: a reply's error code for the caller, and with GLIMMERKIN_DEBUG_X
// set, one line on stderr for every error with what failed, also of a request without a reply.
#include "forms/platform/events.h"
#include "support.h"

namespace {

using namespace x11test;

// An id of no window: the last client's of 256, at the end of its range, which no test makes.
constexpr xcb_window_t NoWindow = 0x1FFFFFF0;

TEST(X11ServerErrors, AReplysErrorCodeTellsAWindowGoneFromAServerGone)
{
    xcb_connection_t* c = forms::x11::Connection();
    const auto gone =
        forms::x11::Answer<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes(c, NoWindow));
    EXPECT_FALSE(gone);
    EXPECT_EQ(gone.error, XCB_WINDOW);
    EXPECT_FALSE(gone.Lost());
    const auto root = forms::x11::Answer<xcb_get_geometry_reply_t>(c, xcb_get_geometry(c, forms::x11::Root()));
    ASSERT_TRUE(root);
    EXPECT_EQ(root.error, 0);
    EXPECT_GT(root->width, 0);
}

struct SaidCase {
    const char* what;
    const char* variable;  // GLIMMERKIN_DEBUG_X; none: unset
    std::uint8_t major;    // the line expected; 0: nothing said
    void (*request)(xcb_connection_t* c, xcb_window_t window);
};

void MapWindow(xcb_connection_t* c, xcb_window_t window)
{
    xcb_map_window(c, window);
}

void ReadAttributes(xcb_connection_t* c, xcb_window_t window)
{
    static_cast<void>(forms::x11::Answer<xcb_get_window_attributes_reply_t>(c, xcb_get_window_attributes(c, window)));
}

class X11ErrorsSaid : public ::testing::TestWithParam<SaidCase> {};

TEST_P(X11ErrorsSaid, EachErrorIsOneLineNamingWhatFailedOnlyWithTheDebugVariable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const SaidCase& c = GetParam();
    const std::string said = c.major == 0 ? "^$"
                                          : "X error BadWindow: request major " + std::to_string(c.major) +
                                                " minor 0, resource 0x1ffffff0, sequence [0-9]+\n$";
    EXPECT_EXIT(
        {
            if (c.variable)
                setenv("GLIMMERKIN_DEBUG_X", c.variable, 1);
            else
                unsetenv("GLIMMERKIN_DEBUG_X");
            xcb_connection_t* connection = forms::x11::Connection();
            c.request(connection, NoWindow);
            forms::x11::Sync(connection);  // the error has come by now
            forms::platform::DispatchPending();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), said)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(Requests, X11ErrorsSaid,
    ::testing::Values(SaidCase{"without a reply", "1", XCB_MAP_WINDOW, &MapWindow},
                      SaidCase{"with a reply", "1", XCB_GET_WINDOW_ATTRIBUTES, &ReadAttributes},
                      SaidCase{"unset", nullptr, 0, &MapWindow}, SaidCase{"set to 0", "0", 0, &ReadAttributes}),
    testcases::NameFromWhat());

} // namespace
