#include "app/commands.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Commands;

const std::wstring Section = L"Tarvell's Glimmerkin";

struct IniCase {
    const char* what;
    std::string file;  // contents; empty means no file at all
    std::wstring key;
    std::wstring expected;
};

TEST(ReadIni, FindsValuesTheWayTheProfileFunctionsDo)
{
    const IniCase cases[] = {
        {"no file", "", L"Top", L"fallback"},
        {"missing key", "[Tarvell's Glimmerkin]\r\nLeft=5\r\n", L"Top", L"fallback"},
        {"empty value", "[Tarvell's Glimmerkin]\r\nTop=\r\n", L"Top", L"fallback"},
        {"other section only", "[Other]\r\nTop=7\r\n", L"Top", L"fallback"},
        {"plain", "[Tarvell's Glimmerkin]\r\nTop=345\r\nLeft=675\r\n", L"Left", L"675"},
        {"names in another case", "[TARVELL'S glimmerkin]\r\ntOP=-150\r\n", L"Top", L"-150"},
        {"blanks around and quotes", "[Tarvell's Glimmerkin]\r\n  Top =  \"1 23\"  \r\n", L"Top", L"1 23"},
        {"LF line ends", "[Tarvell's Glimmerkin]\nTop=857,25\n", L"Top", L"857,25"},
        {"first section wins", "[Tarvell's Glimmerkin]\r\nTop=1\r\n[Tarvell's Glimmerkin]\r\nTop=2\r\n",
         L"Top", L"1"},
    };
    for (const IniCase& c : cases) {
        TempFolder folder;
        const std::wstring file = folder.File(L"Glimmerkin.ini");
        if (!c.file.empty())
            WriteFileBytes(file, c.file);
        EXPECT_EQ(ReadIni(Section, c.key, file, L"fallback"), c.expected) << c.what;
    }
}

TEST(ReadIni, AValueLongerThanTheBufferIsCutTo2047Characters)
{
    TempFolder folder;
    const std::wstring file = folder.File(L"Glimmerkin.ini");
    WriteFileBytes(file, "[Tarvell's Glimmerkin]\r\nTop=" + std::string(3000, '7') + "\r\n");
    EXPECT_EQ(ReadIni(Section, L"Top", file, L""), std::wstring(2047, L'7'));
}

TEST(ReadIni, AnEmptyPathGivesTheDefault)
{
    EXPECT_EQ(ReadIni(Section, L"Top", L"", L"fallback"), L"fallback");
}

TEST(WriteIni, CreatesTheFileThenReplacesValuesInPlace)
{
    TempFolder folder;
    const std::wstring file = folder.File(L"Glimmerkin.ini");
    WriteIni(Section, L"Top", L"345", file);
    WriteIni(Section, L"Left", L"675", file);
    EXPECT_EQ(ReadFileBytes(file), "[Tarvell's Glimmerkin]\r\nTop=345\r\nLeft=675\r\n");

    WriteFileBytes(file, "; mine\r\n[Other]\r\nTop=1\r\n[Tarvell's Glimmerkin]\r\nTop=345\r\nLeft=675\r\nExtra=x\r\n");
    WriteIni(Section, L"Top", L"-90", file);
    WriteIni(Section, L"Left", L"12", file);
    EXPECT_EQ(ReadFileBytes(file),
              "; mine\r\n[Other]\r\nTop=1\r\n[Tarvell's Glimmerkin]\r\nTop=-90\r\nLeft=12\r\nExtra=x\r\n");
    EXPECT_EQ(ReadIni(Section, L"Top", file, L""), L"-90");
}

TEST(WriteIni, AFolderThatDoesNotExistIsNoError)
{
    TempFolder folder;
    const std::wstring file = folder.File(L"missing\\Glimmerkin.ini");
    WriteIni(Section, L"Top", L"1", file);
    EXPECT_FALSE(FileExists(file));
}

TEST(AddBackslash, EndsThePathInExactlyOneSeparator)
{
    const struct {
        std::wstring path, expected;
    } cases[] = {{L"C:\\Toys", L"C:\\Toys\\"}, {L"C:\\", L"C:\\"}, {L"", L"\\"}, {L"C:\\Toys\\", L"C:\\Toys\\"}};
    for (auto c : cases) {
        AddBackslash(c.path);
        EXPECT_EQ(c.path, c.expected);
    }
}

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
