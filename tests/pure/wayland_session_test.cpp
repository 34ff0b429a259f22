#include "forms/wayland_session.h"

#include <gtest/gtest.h>

namespace {

TEST(WaylandNotice, SaidWhenEitherVariableSaysWayland)
{
    const struct {
        const char* waylandDisplay;
        const char* sessionType;
        bool said;
    } cases[] = {
        {nullptr, nullptr, false},    // a bare X server
        {nullptr, "x11", false},      // an X11 desktop session
        {nullptr, "tty", false},
        {"", nullptr, false},         // set but empty names no compositor
        {"", "x11", false},
        {"wayland-0", nullptr, true}, // a compositor's socket
        {"wayland-0", "x11", true},   // a Wayland compositor started inside an X11 session
        {"/run/user/1000/wayland-1", "wayland", true},
        {nullptr, "wayland", true},   // the login says so, the variable was not passed on
        {"", "wayland", true},
        {nullptr, "Wayland", false},  // the values are lower case; anything else is no claim
        {nullptr, "wayland ", false},
        {nullptr, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::WaylandNotice(c.waylandDisplay, c.sessionType).has_value(), c.said)
            << (c.waylandDisplay ? c.waylandDisplay : "(unset)") << ", " << (c.sessionType ? c.sessionType : "(unset)");
}

TEST(WaylandNotice, IsOneLineThatNamesTheWayOut)
{
    const auto notice = forms::WaylandNotice("wayland-0", nullptr);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->find('\n'), std::string_view::npos);
    EXPECT_NE(notice->find("X11 session"), std::string_view::npos);
}

} // namespace

namespace {

TEST(WaylandNotice, SaysPerDesktopWhatIsMissingAndHowToGetIt)
{
    using forms::PointerSource;
    const struct {
        PointerSource source;
        const char* names;
    } cases[] = {
        {PointerSource::XWaylandOnly, "only while it is over an X window"},
        {PointerSource::ShellExtensionOff, "gnome-extensions enable glimmerkin@tarvell.net"},
        {PointerSource::ShellNoExtension, "GNOME Shell extension, which the Debian package installs"},
    };
    for (const auto& c : cases) {
        const auto notice = forms::WaylandNotice("wayland-0", nullptr, c.source);
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->find(c.names), std::string_view::npos) << *notice;
        EXPECT_EQ(notice->find('\n'), std::string_view::npos);
        EXPECT_FALSE(forms::WaylandNotice(nullptr, "x11", c.source));
    }
    // Where the compositor gives the pointer nothing is missing.
    for (const PointerSource whole : {PointerSource::KWinScript, PointerSource::ShellExtension})
        EXPECT_FALSE(forms::WaylandNotice("wayland-0", nullptr, whole));
    EXPECT_NE(forms::ShellExtensionUuid, "");
    EXPECT_NE(std::string_view(*forms::WaylandNotice("w", nullptr, PointerSource::ShellExtensionOff))
                  .find(forms::ShellExtensionUuid),
              std::string_view::npos);
}

} // namespace
