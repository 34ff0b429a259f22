// The desktop's monitors and scale are read once and on the server's notices: a tick's calls
// cost the server no more requests than they did before positions were converted.
#include "forms/application.h"
#include "forms/form.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include "test_connection.h"

namespace {

forms::FormDefinition Small()
{
    forms::FormDefinition d;
    d.BorderStyle = forms::BorderNone;
    d.ClientWidth = 10 * 15;
    d.ClientHeight = 10 * 15;
    d.Left = 40 * 15;
    d.Top = 30 * 15;
    d.ShowInTaskbar = false;
    return d;
}

using x11test::ProgramRequestsOf;

TEST(X11Desktop, TheMonitorsAreNotAskedForOnATick)
{
    const forms::FormDefinition d = Small();  // the form keeps a reference to it
    forms::Form form(d);
    form.Show();
    forms::DoEvents();
    RECT rect{};
    POINT pointer{};
    forms::Screen.Width();  // the desktop read once
    EXPECT_EQ(ProgramRequestsOf([] { forms::Screen.Width(); }), 0u);
    EXPECT_EQ(ProgramRequestsOf([] { forms::Screen.Height(); }), 0u);
    EXPECT_LE(ProgramRequestsOf([&] { GetWindowRect(form.hWnd(), &rect); }), 1u);  // where the window manager put it
    EXPECT_LE(ProgramRequestsOf([&] { GetCursorPos(&pointer); }), 1u);
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 30);
}

} // namespace
