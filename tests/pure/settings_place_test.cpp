#include "app/settings/settings_place.h"

#include <gtest/gtest.h>

namespace {

TEST(ChooseSettingsFiles, PortableBesideInstalledInTheUsersFolder)
{
    const std::wstring beside = L"beside.ini";
    const std::wstring users = L"users.ini";
    const struct {
        const char* what;
        bool installed, writable, usersExists, besideExists;
        std::wstring write, read;
    } cases[] = {
        {"portable, whatever the user has", false, true, true, true, beside, beside},
        {"portable, first start", false, true, false, false, beside, beside},
        {"portable in a folder it cannot write, first start", false, false, false, false, users, users},
        {"portable in a folder it cannot write, a file beside it", false, false, false, true, users, beside},
        {"portable in a folder it cannot write, the user's own wins", false, false, true, true, users, users},
        {"portable in a folder it cannot write, the user's own only", false, false, true, false, users, users},
        // Root, or a user who owns the folder: may write there, and still does not.
        {"installed where it may write, first start", true, true, false, false, users, users},
        {"installed where it may write, a file beside it from before", true, true, false, true, users, beside},
        {"installed where it may write, the user's own wins", true, true, true, true, users, users},
        {"installed where it may not write", true, false, false, false, users, users},
    };
    for (const auto& c : cases) {
        const SettingsFiles files =
            ChooseSettingsFiles(beside, users, c.installed, c.writable, c.usersExists, c.besideExists);
        EXPECT_EQ(files.write, c.write) << c.what;
        EXPECT_EQ(files.read, c.read) << c.what;
    }
}

} // namespace
