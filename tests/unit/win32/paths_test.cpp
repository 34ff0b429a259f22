#include "app/settings/commands.h"
#include "forms/application.h"
#include "form_testing.h"
#include "temp_folder.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// The names in a folder, to see that nothing was made there.
std::vector<std::wstring> NamesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

std::wstring WindowsFolder()
{
    wchar_t buffer[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
    return std::wstring(buffer, n);
}

std::wstring CurrentFolder()
{
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
    return std::wstring(buffer, n < MAX_PATH ? n : 0);
}

// A settings path of exactly `length` characters, its folders made, and removed with them: past
// MAX_PATH they take the \\?\ prefix, which the C++ library's own removal does not use.
class LongSettingsPath {
public:
    LongSettingsPath(const std::wstring& base, std::size_t length)
    {
        std::wstring folder = base;
        while (folder.size() + 100 + name_.size() < length)
            Make(folder += std::wstring(90, L'f') + L"\\");
        Make(folder += std::wstring(length - folder.size() - name_.size() - 1, L'g') + L"\\");
        path_ = folder + name_;
    }
    ~LongSettingsPath()
    {
        DeleteFileW((L"\\\\?\\" + path_).c_str());
        for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder)
            RemoveDirectoryW((L"\\\\?\\" + *folder).c_str());
    }
    LongSettingsPath(const LongSettingsPath&) = delete;
    LongSettingsPath& operator=(const LongSettingsPath&) = delete;

    const std::wstring& Path() const { return path_; }
    bool Exists() const { return GetFileAttributesW((L"\\\\?\\" + path_).c_str()) != INVALID_FILE_ATTRIBUTES; }
    // What its own folder holds.
    std::vector<std::wstring> Neighbours() const
    {
        const std::wstring& folder = folders_.back();
        return NamesIn(L"\\\\?\\" + folder.substr(0, folder.size() - 1));  // the prefix takes no doubled separator
    }

private:
    void Make(const std::wstring& folder)
    {
        CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
        folders_.push_back(folder);
    }

    const std::wstring name_ = L"Glimmerkin.ini";
    std::vector<std::wstring> folders_;
    std::wstring path_;
};

TEST(WriteIni, ASettingsPathOfMaxPathOrMoreIsSkippedWhereTheSystemTakesNoLongPaths)
{
    if (forms::App.TakesPath(std::wstring(MAX_PATH, L'a')))
        GTEST_SKIP() << "this system takes long paths";
    const struct {
        std::size_t length;
        bool written;
    } cases[] = {{MAX_PATH - 1, true}, {MAX_PATH, false}, {MAX_PATH + 40, false}};
    for (const auto& c : cases) {
        TempFolder folder;
        const LongSettingsPath file(folder.Path(), c.length);
        ASSERT_EQ(file.Path().size(), c.length);
        EXPECT_EQ(forms::App.TakesPath(file.Path()), c.written) << c.length;
        const std::vector<std::wstring> windows = NamesIn(WindowsFolder());
        const std::vector<std::wstring> current = NamesIn(CurrentFolder());
        const auto shown = formtest::AlertsDuring([&] { WriteIni(L"Tarvell's Glimmerkin", L"Top", L"300", file.Path()); });
        EXPECT_EQ(file.Exists(), c.written) << c.length;
        // One not written is skipped unseen, as the program cannot name it to the system.
        EXPECT_EQ(shown, std::vector<std::string>{}) << c.length;
        const std::vector<std::wstring> neighbours =
            c.written ? std::vector<std::wstring>{L".", L"..", L"Glimmerkin.ini"} : std::vector<std::wstring>{L".", L".."};
        EXPECT_EQ(file.Neighbours(), neighbours) << c.length;
        // Where Wine's profile functions would put what they cannot place.
        EXPECT_EQ(NamesIn(WindowsFolder()), windows) << c.length;
        EXPECT_EQ(NamesIn(CurrentFolder()), current) << c.length;
    }
}

} // namespace
