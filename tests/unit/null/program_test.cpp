// The program run as it runs for the user, from its start procedure through the real main loop,
// on the scripted clock: nothing waits, so seconds of the program's life take no time.
#include "form_testing.h"
#include "forms/main_loop.h"
#include "forms/null/null_platform.h"
#include "forms/platform/report.h"
#include "forms/timer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace formtest;
namespace null = forms::null;

// Where the program keeps its place: beside itself, as the build's folder is writable.
std::wstring SettingsFile()
{
    return forms::App.Path() + L"/" + forms::App.EXEName() + L".ini";
}

// The nose, on the screen, of a face whose outer corner is there.
forms::Point Nose(forms::Point corner)
{
    return {corner.x + 75, corner.y + 120};
}

// In a child: runs the program, with a double-click on the nose of a face at `corner` after a
// second; ends unsuccessfully if the program has not ended by itself after ten.
[[noreturn]] void RunWithADoubleClickAt(forms::Point corner)
{
    const forms::FormDefinition definition = Definition(1, 1);
    forms::Form watchdog(definition);
    const forms::Timer giveUp(watchdog, 10000, [] { std::_Exit(4); });
    watchdog.hWnd();
    for (const bool second : {false, true})
        null::Queue({.at = Nose(corner), .second = second, .time = 1000, .dragSteps = {}});
    std::exit(5 + forms::RunProgram(Main));
}

TEST(NullProgramDeathTest, RunsFromItsStartThroughTheLoopUntilADoubleClickStoresItsPlaceAndEnds)
{
    const struct {
        const char* what;
        std::string settings;  // empty: no file
        forms::Point corner;
        std::string stored;
    } cases[] = {
        {"the first start: at the top, in the middle of the 1280 pixels", "", {565, 0},
         "[Tarvell's Glimmerkin]\r\nTop=0\r\nLeft=8475\r\n"},
        {"where the settings put it", "[Tarvell's Glimmerkin]\r\nTop=1500\r\nLeft=3000\r\n", {200, 100},
         "[Tarvell's Glimmerkin]\r\nTop=1500\r\nLeft=3000\r\n"},
        {"brought back from beyond the right edge", "[Tarvell's Glimmerkin]\r\nTop=1500\r\nLeft=30000\r\n",
         {1280 - 150, 100}, "[Tarvell's Glimmerkin]\r\nTop=1500\r\nLeft=16950\r\n"},
    };
    const std::wstring file = SettingsFile();
    for (const auto& c : cases) {
        std::filesystem::remove(std::filesystem::path(file));
        if (!c.settings.empty())
            WriteFileBytes(file, c.settings);
        // Successful, unless another test of this process has complained of something before.
        EXPECT_EXIT(RunWithADoubleClickAt(c.corner), testing::ExitedWithCode(forms::platform::ExitStatus()), "")
            << c.what;
        EXPECT_EQ(ReadFileBytes(file), c.stored) << c.what;
    }
    std::filesystem::remove(std::filesystem::path(file));
}

// The forms of a start procedure, which the loop then serves.
struct Program {
    std::unique_ptr<forms::Form> first, second;
    std::unique_ptr<forms::Timer> firstTimer, secondTimer;
    int firstTicks = 0, secondTicks = 0;
};
Program* program = nullptr;

void TwoForms()
{
    static const forms::FormDefinition definition = Definition(10, 10);
    program->first = std::make_unique<forms::Form>(definition);
    program->second = std::make_unique<forms::Form>(definition);
    // Each closed by the user at its 10th tick.
    program->firstTimer = std::make_unique<forms::Timer>(*program->first, 20, [] {
        if (++program->firstTicks == 10)
            null::CloseAsTheUserDoes(reinterpret_cast<std::uintptr_t>(program->first->hWnd()));
    });
    program->secondTimer = std::make_unique<forms::Timer>(*program->second, 50, [] {
        if (++program->secondTicks == 10)
            null::CloseAsTheUserDoes(reinterpret_cast<std::uintptr_t>(program->second->hWnd()));
    });
    program->first->Show();
    program->second->Show();
}

TEST(NullMainLoop, ServesTheWindowsUntilTheUserHasClosedTheLastOne)
{
    Program forms;
    program = &forms;
    const std::uint64_t start = null::Now();
    // What was complained of before, in another test of this process, stays.
    const int status = forms::platform::ExitStatus();
    EXPECT_EQ(forms::RunProgram(TwoForms), status);
    EXPECT_EQ(forms.firstTicks, 10);
    EXPECT_EQ(forms.secondTicks, 10) << "the loop went on for the window that was left";
    EXPECT_EQ(null::Now(), start + 500) << "and waited for nothing else";
    forms.firstTimer.reset();
    forms.secondTimer.reset();
    program = nullptr;
}

} // namespace
