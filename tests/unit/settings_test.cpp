#include "app/settings/commands.h"
#include "forms/application.h"
#include "forms/platform/text.h"
#include "form_testing.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The settings file through the system's own profile functions: Windows' on Windows, ours
// elsewhere; the same answers are expected of both.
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
    const std::wstring file = folder.File(L"missing") + forms::PathSeparator() + L"Glimmerkin.ini";
    const auto shown = formtest::AlertsDuring([&] {
        WriteIni(Section, L"Top", L"1", file);
        WriteIni(Section, L"Left", L"2", file);
    });
    EXPECT_FALSE(FileExists(file));
    // The place is lost: the user is told, once.
    if (shown) {
        ASSERT_EQ(shown->size(), 1u);
        EXPECT_EQ(shown->front().rfind("cannot write " + forms::ToAnsi(file) + ": ", 0), 0u) << shown->front();
    }
}

TEST(AddBackslash, EndsThePathInExactlyOneSeparator)
{
    const std::wstring s(1, forms::PathSeparator());
    const struct {
        std::wstring path, expected;
    } cases[] = {{L"Toys", L"Toys" + s}, {s, s}, {L"", s}, {L"Toys" + s, L"Toys" + s}, {L"C:", L"C:" + s}};
    for (auto c : cases) {
        AddBackslash(c.path);
        EXPECT_EQ(c.path, c.expected);
    }
}

TEST(InitIni, NamesTheSettingsFileAfterTheExecutable)
{
    InitAppPaths();
    InitIni();
    EXPECT_EQ(AppName, L"Tarvell's Glimmerkin");
    const std::wstring expected = forms::App.Path() + (forms::App.Path().back() == forms::PathSeparator()
                                                           ? L""
                                                           : std::wstring(1, forms::PathSeparator())) +
                                  forms::App.EXEName() + L".ini";
    // Windows' file names ignore case; the long form may spell the folder differently.
    EXPECT_EQ(forms::LowerCase(IniFile), forms::LowerCase(expected));
}

// The copy's own folder is the test's, which the test may write, as root may write /usr/bin.
TEST(PlaceIniForUser, AnInstalledCopyKeepsItInTheUsersFolderThoughItMayWriteItsOwn)
{
    const std::wstring savedPath = AppPath, savedName = ExeName, savedApp = AppName;
    const std::wstring savedIni = IniFile, savedRead = IniFileToRead;
    TempFolder prefix;
    AppPath = prefix.File(L"bin") + forms::PathSeparator();
    ExeName = L"Toy";
    AppName = L"Tarvell's Glimmerkin";
    std::filesystem::create_directories(std::filesystem::path(AppPath));
    const std::filesystem::path marker(forms::InstalledMarker(AppPath, ExeName));
    const std::wstring beside = AppPath + L"Toy.ini";
    const std::wstring users = forms::App.UserSettingsPath(AppName) + forms::PathSeparator() + L"Toy.ini";
    // Whether a portable copy may write beside itself is asked of the test program's own folder.
    const std::wstring portable = forms::App.PathWritable() ? beside : users;
    const struct {
        const char* what;
        bool marker, markerIsFolder, fileBeside;
        std::wstring write, read;
    } cases[] = {
        {"installed", true, false, false, users, users},
        {"installed, a file beside it from before", true, false, true, users, beside},
        {"portable", false, false, true, portable, beside},
        {"a folder of the marker's name marks nothing", false, true, false, portable, portable},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(marker);
        std::filesystem::remove(std::filesystem::path(beside));
        std::filesystem::create_directories(marker.parent_path());
        if (c.marker)
            WriteFileBytes(marker.wstring(), "");
        if (c.markerIsFolder)
            std::filesystem::create_directory(marker);
        if (c.fileBeside)
            WriteFileBytes(beside, "[Tarvell's Glimmerkin]\r\nTop=1\r\n");
        IniFile = IniFileToRead = beside;
        PlaceIniForUser();
        EXPECT_EQ(IniFile, c.write) << c.what;
        EXPECT_EQ(IniFileToRead, c.read) << c.what;
    }
    AppPath = savedPath, ExeName = savedName, AppName = savedApp;
    IniFile = savedIni, IniFileToRead = savedRead;
}

} // namespace
