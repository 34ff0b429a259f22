#include "app/commands.h"
#include "temp_folder.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Commands;

TEST(ExpandPathName, WithoutSuchAFileNormalisesTheCase)
{
    const struct {
        std::wstring path, expected;
    } cases[] = {
        {L"C:\\TOOLS\\MY-APPS (OLD)\\DESK_TOYS\\GAZER.EXE", L"C:\\Tools\\My-Apps (Old)\\Desk_Toys\\Gazer.exe"},
        {L"c:\\no such\\file.name.EXE", L"C:\\No Such\\File.name.exe"},
        {L"x", L"X"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandPathName(c.path), c.expected);
}

// What the program's manifest tells Windows, as the loader reads it into the process's
// activation context (the tests carry the program's resources).
std::wstring ManifestSetting(const wchar_t* space, const wchar_t* name)
{
    wchar_t buffer[64] = L"";
    SIZE_T written = 0;
    if (!QueryActCtxSettingsW(0, nullptr, space, name, buffer, 64, &written))
        return L"(none)";
    return buffer;
}

TEST(Manifest, DeclaresTheSettingsTheProgramRestsOn)
{
    const wchar_t* const since2016 = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";
    const wchar_t* const since2019 = L"http://schemas.microsoft.com/SMI/2019/WindowsSettings";
    // A settings path longer than MAX_PATH reaches the file functions whole.
    EXPECT_EQ(ManifestSetting(since2016, L"longPathAware"), L"true");
    // Crisp on scaled screens: drawn at each monitor's scale, falling back to the system's.
    EXPECT_EQ(ManifestSetting(since2016, L"dpiAwareness"), L"PerMonitorV2, PerMonitor");
    EXPECT_EQ(ManifestSetting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true/pm");
    EXPECT_EQ(ManifestSetting(since2019, L"activeCodePage"), L"UTF-8");
}

std::wstring ShortName(const std::wstring& path)
{
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
}

TEST(ExpandPathName, LengthensAShortFolderName)
{
    TempFolder folder;
    const std::wstring longFolder = folder.File(L"A Folder With A Long Name");
    CreateDirectoryW(longFolder.c_str(), nullptr);
    const std::wstring longExe = longFolder + L"\\Glimmerkin.exe";
    WriteFileBytes(longExe, "MZ");
    const std::wstring shortExe = ShortName(longExe);
    ASSERT_FALSE(shortExe.empty());
    ASSERT_NE(shortExe, longExe);
    EXPECT_EQ(ExpandPathName(shortExe), longExe);
}

bool RunsInWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(ExpandPathName, ALongFormOfMoreThan259CharactersIsStillFound)
{
    if (RunsInWine())
        GTEST_SKIP() << "Wine's GetLongPathNameA refuses a long form over MAX_PATH (error 206)";
    TempFolder folder;
    std::wstring longPath = folder.Path();
    while (longPath.size() < 300) {
        longPath += L"a folder name that is far too long for eight dots three";
        CreateDirectoryW((L"\\\\?\\" + longPath).c_str(), nullptr);
        longPath += L"\\";
    }
    const std::wstring longExe = longPath + L"Glimmerkin.exe";
    WriteFileBytes(L"\\\\?\\" + longExe, "MZ");
    wchar_t buffer[1024];
    const DWORD n = GetShortPathNameW((L"\\\\?\\" + longExe).c_str(), buffer, 1024);
    ASSERT_GT(n, 4u);
    const std::wstring shortExe(buffer + 4, n - 4);  // without the \\?\ prefix
    ASSERT_LT(shortExe.size(), 260u);
    EXPECT_EQ(ExpandPathName(shortExe), longExe);
}

} // namespace
