#include "form_testing.h"
#include "forms/application.h"
#include "forms/form.h"
#include "forms/platform/text.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A copy of this test program started with this switch writes what it learns about itself to
// the file named after it and ends, before any test runs.
constexpr std::wstring_view ProbeSwitch = L"--forms-probe=";

struct Report {
    std::wstring path, exeName;
    bool prevInstance = false;
};

void WriteReport(const std::wstring& file)
{
    const std::wstring text = forms::App.Path() + L"\n" + forms::App.EXEName() + L"\n" +
                              (forms::App.PrevInstance() ? L"1" : L"0");
    WriteFileBytes(file, forms::ToAnsi(text));
}

[[maybe_unused]] const bool probing = [] {
    const std::wstring_view line = GetCommandLineW();
    const std::size_t at = line.find(ProbeSwitch);
    if (at == std::wstring_view::npos)
        return false;
    try {
        WriteReport(std::wstring(line.substr(at + ProbeSwitch.size())));
    } catch (...) {
        ExitProcess(2);
    }
    ExitProcess(0);
}();

Report RunProbe(const std::wstring& exe)
{
    const TempFolder folder;
    const std::wstring file = folder.File(L"report.txt");
    std::wstring commandLine = L"\"" + exe + L"\" " + std::wstring(ProbeSwitch) + file;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "cannot start the probe";
        return {};
    }
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u) << "the probe failed";

    const std::wstring text = forms::FromAnsi(ReadFileBytes(file));
    const std::size_t first = text.find(L'\n'), second = text.find(L'\n', first + 1);
    if (second == std::wstring::npos) {
        ADD_FAILURE() << "no report";
        return {};
    }
    return {text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1) == L"1"};
}

std::wstring ThisExe()
{
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return std::wstring(buffer, n);
}

TEST(FormsApplication, PathAndEXENameDescribeThisExecutable)
{
    const std::wstring exe = ThisExe();
    const std::wstring path = forms::App.Path();
    const std::wstring name = forms::App.EXEName();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.back(), L'\\');
    EXPECT_EQ(path + L"\\" + name + L".exe", exe);
    EXPECT_EQ(name.find(L'\\'), std::wstring::npos);
}

TEST(FormsApplication, PathAndEXENameOfCopiesElsewhere)
{
    const TempFolder folder;
    const std::wstring dotted = folder.Path() + L"a folder.with dots";
    CreateDirectoryW(dotted.c_str(), nullptr);
    const std::wstring rootName = L"forms-probe-" + std::to_wstring(GetCurrentProcessId());
    const struct {
        std::wstring folder, file, path, exeName;
    } cases[] = {
        {L"C:\\", rootName + L".exe", L"C:\\", rootName},
        {dotted + L"\\", L"my.tool v2.exe", dotted, L"my.tool v2"},
    };
    for (const auto& c : cases) {
        const std::wstring copy = c.folder + c.file;
        ASSERT_TRUE(CopyFileW(ThisExe().c_str(), copy.c_str(), FALSE)) << forms::ToAnsi(copy);
        const Report report = RunProbe(copy);
        DeleteFileW(copy.c_str());
        EXPECT_EQ(report.path, c.path);
        EXPECT_EQ(report.exeName, c.exeName);
        EXPECT_FALSE(report.prevInstance) << "no other program of that name runs";
    }
}

// Everything about the instance mutex of this program's name happens in this one test, so
// that test processes running side by side cannot disturb it.
TEST(FormsApplication, PrevInstanceIsTrueOnlyForALaterProgramOfTheSameName)
{
    EXPECT_FALSE(forms::App.PrevInstance());
    EXPECT_FALSE(forms::App.PrevInstance());

    // The later start shows the running copy's window: back in reach, and in front.
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    forms::Form form(formtest::Definition(40, 30));
    form.Show();
    const HWND window = form.hWnd();
    const HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, work.left, work.top, 60, 50,
                                       nullptr, nullptr, nullptr, nullptr);
    SetWindowPos(window, HWND_BOTTOM, work.right + 5000, work.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // Other tests' windows may be anywhere in the order.
    const auto above = [](HWND upper, HWND lower) {
        for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
            if (w == lower)
                return true;
        return false;
    };
    ASSERT_TRUE(above(other, window));

    EXPECT_TRUE(RunProbe(ThisExe()).prevInstance);
    for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);)
        DispatchMessageW(&message);
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.right, work.right) << "brought back into the work area";
    EXPECT_TRUE(above(window, other)) << "above the other windows";
    DestroyWindow(other);

    // The name counts, not the folder, nor the case of its letters.
    const TempFolder folder;
    const std::wstring copy = folder.File(forms::UpperCase(forms::App.EXEName()) + L".EXE");
    ASSERT_TRUE(CopyFileW(ThisExe().c_str(), copy.c_str(), FALSE));
    EXPECT_TRUE(RunProbe(copy).prevInstance);
    DeleteFileW(copy.c_str());

    EXPECT_FALSE(forms::App.PrevInstance()) << "the answer holds for the whole run";
}

TEST(FormsScreen, MeasuresThePrimaryMonitorInTwips)
{
    // The program counts in pixels of 96 dpi whatever the screen's (here 96 dpi).
    EXPECT_EQ(forms::Screen.TwipsPerPixelX(), 15);
    EXPECT_EQ(forms::Screen.TwipsPerPixelY(), 15);
    EXPECT_EQ(forms::Screen.Width(), static_cast<float>(GetSystemMetrics(SM_CXSCREEN)) * 15);
    EXPECT_EQ(forms::Screen.Height(), static_cast<float>(GetSystemMetrics(SM_CYSCREEN)) * 15);
}

} // namespace
