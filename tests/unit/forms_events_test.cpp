// Presses and double-clicks as the window system delivers them, reaching the form's handlers:
// the same on every system.
#include "form_testing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace formtest;

struct PressCase {
    const char* what;
    Button button;
    Keys keys;
    int x, y;
    Pressed expected;
};

void PrintTo(const PressCase& c, std::ostream* out)
{
    *out << c.what;
}

const PressCase Presses[] = {
    {"left with shift", Button::Left, {.shift = true}, 2, 3, {1, 1, 2, 3}},
    {"right with control", Button::Right, {.control = true}, 4, 0, {2, 2, 4, 0}},
    {"middle with shift and control", Button::Middle, {.shift = true, .control = true}, 0, 1, {4, 3, 0, 1}},
    {"middle with alt", Button::Middle, {.alt = true}, 6, 7, {4, 4, 6, 7}},
    {"left with control and alt", Button::Left, {.control = true, .alt = true}, 1, 1, {1, 6, 1, 1}},
    {"left with all three", Button::Left, {.shift = true, .control = true, .alt = true}, 8, 9, {1, 7, 8, 9}},
    {"outside the window, as a captured pointer can be", Button::Left, {}, -3, -4, {1, 0, -3, -4}},
};

class FormsPress : public testing::TestWithParam<PressCase> {};

TEST_P(FormsPress, ReachesMouseDownWithButtonShiftAndPosition)
{
    const PressCase& c = GetParam();
    const forms::FormDefinition d = Definition(20, 20);
    EventForm form(d);
    Press(form, c.button, c.keys, c.x, c.y);
    EXPECT_EQ(form.presses, std::vector<Pressed>{c.expected});
    EXPECT_EQ(form.events, std::vector<std::string>{"down"});
}

INSTANTIATE_TEST_SUITE_P(Buttons, FormsPress, testing::ValuesIn(Presses), NameFromWhat());

TEST(FormsDoubleClick, TheSecondPressOfALeftDoubleClickRaisesDblClickOnly)
{
    const forms::FormDefinition d = Definition(20, 20);
    EventForm form(d);
    DoubleClick(form, Button::Left, 1, 1);
    EXPECT_EQ(form.events, (std::vector<std::string>{"down", "double"}));
    EXPECT_EQ(form.presses, (std::vector<Pressed>{{1, 0, 1, 1}}));

    DoubleClick(form, Button::Left, 5, 6);
    EXPECT_EQ(form.events, (std::vector<std::string>{"down", "double", "down", "double"})) << "and again";
}

TEST(FormsDoubleClick, OfTheRightOrMiddleButtonIsTwoPresses)
{
    const forms::FormDefinition d = Definition(20, 20);
    EventForm form(d);
    DoubleClick(form, Button::Right, 1, 2);
    DoubleClick(form, Button::Middle, 3, 3);
    EXPECT_EQ(form.presses, (std::vector<Pressed>{{2, 0, 1, 2}, {2, 0, 1, 2}, {4, 0, 3, 3}, {4, 0, 3, 3}}));
    EXPECT_EQ(form.events, std::vector<std::string>(4, "down"));
}

TEST(FormsEvents, AnErrorLeavingAHandlerIsSwallowed)
{
    const forms::FormDefinition d = Definition(20, 20);
    EventForm form(d);
    form.fail = true;
    EXPECT_NO_THROW({
        Press(form, Button::Left, {}, 5, 5);
        Press(form, Button::Right, {}, 5, 5);
        Press(form, Button::Middle, {}, 5, 5);
        DoubleClick(form, Button::Left, 5, 5);
    });
    EXPECT_EQ(form.events, (std::vector<std::string>{"down", "down", "down", "down", "double"}));
    EXPECT_EQ(form.loads, 1);
    EXPECT_TRUE(Exists(form.hWnd()));
}

} // namespace
