// The in-memory side of the shared tests' support: the window as the null backend holds it,
// input queued as the user would give it, and the scripted clock.
#include "form_testing.h"
#include "forms/null/null_platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace formtest {

std::optional<std::vector<std::string>> AlertsDuring(const std::function<void()>& call)
{
    const std::size_t before = forms::null::ShownAlerts().size();
    call();
    const auto& shown = forms::null::ShownAlerts();
    return std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(before), shown.end());
}

namespace {

std::uintptr_t HandleOf(HWND window)
{
    return reinterpret_cast<std::uintptr_t>(window);
}

std::uintptr_t HandleOf(forms::Form& form)
{
    return HandleOf(form.hWnd());
}

forms::null::View ViewOf(forms::Form& form)
{
    std::optional<forms::null::View> view = forms::null::Inspect(HandleOf(form));
    if (!view) {
        ADD_FAILURE() << "the window has gone";
        return {};
    }
    return *view;
}

std::int16_t ButtonOf(Button button)
{
    switch (button) {
    case Button::Left: return forms::LeftButton;
    case Button::Right: return forms::RightButton;
    case Button::Middle: break;
    }
    return forms::MiddleButton;
}

// Each test starts on the same desktop at the same time.
class FreshDesktop : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { forms::null::Reset(); }
};

[[maybe_unused]] const bool listening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshDesktop);
    return true;
}();

} // namespace

milliseconds Now()
{
    return milliseconds(forms::null::Now());
}

void Pass(milliseconds time)
{
    forms::null::Spend(static_cast<std::uint32_t>(time.count()));
}

void ShowAndPaint(forms::Form& form)
{
    form.Show();
    forms::DoEvents();
}

std::vector<forms::Color> OnScreen(forms::Form& form, int width, int height)
{
    const forms::null::View view = ViewOf(form);
    std::vector<forms::Color> colors;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colors.push_back(x < view.client.width && y < view.client.height
                                 ? view.screen[static_cast<std::size_t>(y * view.client.width + x)]
                                 : NoColor);
    return colors;
}

void Repaint(forms::Form& form)
{
    forms::null::Repaint(HandleOf(form));
    forms::DoEvents();
}

bool Exists(HWND window)
{
    return forms::null::Inspect(HandleOf(window)).has_value();
}

bool IsShown(HWND window)
{
    const std::optional<forms::null::View> view = forms::null::Inspect(HandleOf(window));
    return view && view->shown;
}

RECT ScreenRect(forms::Form& form)
{
    const forms::Rect r = ViewOf(form).outer;
    return {r.left, r.top, r.right, r.bottom};
}

Size ClientSizeOnScreen(forms::Form& form)
{
    const forms::Extent client = ViewOf(form).client;
    return {client.width, client.height};
}

RECT PrimaryWorkArea()
{
    for (const forms::platform::Monitor& monitor : forms::platform::Monitors())
        if (monitor.primary)
            return {monitor.work.left, monitor.work.top, monitor.work.right, monitor.work.bottom};
    ADD_FAILURE() << "no primary monitor";
    return {};
}

void Press(forms::Form& form, Button button, Keys keys, int x, int y)
{
    const auto shift = static_cast<std::int16_t>((keys.shift ? forms::ShiftMask : 0) |
                                                 (keys.control ? forms::CtrlMask : 0) | (keys.alt ? forms::AltMask : 0));
    forms::null::Queue({.window = HandleOf(form), .at = {x, y}, .button = ButtonOf(button), .shift = shift,
                        .time = forms::null::Now(), .dragSteps = {}});
    forms::DoEvents();
}

void DoubleClick(forms::Form& form, Button button, int x, int y)
{
    for (const bool second : {false, true})
        forms::null::Queue({.window = HandleOf(form), .at = {x, y}, .button = ButtonOf(button), .second = second,
                            .time = forms::null::Now(), .dragSteps = {}});
    forms::DoEvents();
}

void CloseAsTheUserDoes(forms::Form& form)
{
    forms::null::CloseAsTheUserDoes(HandleOf(form));
    forms::DoEvents();
}

} // namespace formtest
