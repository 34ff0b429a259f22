/*
 * Checks the folder that settings get for one user, and how the Windows-named file calls answer on
 * a POSIX system. The path tests set XDG_CONFIG_HOME and HOME through ScopedVariable, which puts
 * the old values back at the end of its scope, so no case leaks into the next. The file tests work
 * in a fresh TempFolder and look at the real result on disk.
 */
#include "forms/application.h"
#include "forms/errors.h"
#include "scoped_variable.h"
#include "temp_folder.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

TEST(UserSettingsPath, FollowsTheXdgBaseDirectoryRules)
{
    const std::wstring program = L"/posix_tests";  // the executable's name, in lower case
    const struct {
        const char* what;
        std::optional<std::string> config, home;
        std::wstring expected;
    } cases[] = {
        {"XDG_CONFIG_HOME", "/cfg", "/home/u", L"/cfg" + program},
        {"no XDG_CONFIG_HOME", std::nullopt, "/home/u", L"/home/u/.config" + program},
        {"an empty one", "", "/home/u", L"/home/u/.config" + program},
        {"a relative one is ignored", "cfg", "/home/u", L"/home/u/.config" + program},
    };
    for (const auto& c : cases) {
        const ScopedVariable config("XDG_CONFIG_HOME", c.config);
        const ScopedVariable home("HOME", c.home);
        // The title passed in leaves no trace in the expected path: the last folder is named after
        // the executable.
        EXPECT_EQ(forms::App.UserSettingsPath(L"Tarvell's Glimmerkin"), c.expected) << c.what;
    }
}

TEST(UserSettingsPath, WithoutAHomeThereIsNone)
{
    const ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
    // A relative HOME counts as none, and with XDG_CONFIG_HOME unset there is no absolute folder
    // to build on.
    const ScopedVariable home("HOME", "relative");
    EXPECT_THROW(forms::App.UserSettingsPath(L"Tarvell's Glimmerkin"), forms::Error);
}

TEST(FileAttributes, TellFoldersFilesAndNothing)
{
    TempFolder folder;
    WriteFileBytes(folder.File(L"a.ini"), "x");
    const std::string path(folder.Path().begin(), folder.Path().end());
    EXPECT_EQ(GetFileAttributesA((path + "a.ini").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA((path + "missing").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(CreateDirectoryA, MakesAFolderForTheUserAloneAndOnlyOnce)
{
    TempFolder folder;
    const std::string path = std::string(folder.Path().begin(), folder.Path().end()) + "settings";
    // With the mask cleared, the 0700 checked below can come only from CreateDirectoryA itself.
    // The old mask returns before the first ASSERT, which would leave the test early on failure.
    const mode_t old = umask(0);
    EXPECT_EQ(CreateDirectoryA(path.c_str(), nullptr), TRUE);
    umask(old);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(CreateDirectoryA(path.c_str(), nullptr), FALSE);
    // A missing parent is not created on the way; the call fails.
    EXPECT_EQ(CreateDirectoryA((path + "/no/such").c_str(), nullptr), FALSE);
}

} // namespace
