#include "app/settings_place.h"

#include <gtest/gtest.h>

namespace {

TEST(ChooseSettingsFiles, PortableBesideInstalledInTheUsersFolder)
{
    const std::wstring beside = L"beside.ini";
    const std::wstring users = L"users.ini";
    const struct {
        const char* what;
        bool writable, usersExists, besideExists;
        std::wstring write, read;
    } cases[] = {
        {"portable, whatever the user has", true, true, true, beside, beside},
        {"portable, first start", true, false, false, beside, beside},
        {"installed, first start", false, false, false, users, users},
        {"installed, a file beside it from before", false, false, true, users, beside},
        {"installed, the user's own wins", false, true, true, users, users},
        {"installed, the user's own only", false, true, false, users, users},
    };
    for (const auto& c : cases) {
        const SettingsFiles files = ChooseSettingsFiles(beside, users, c.writable, c.usersExists, c.besideExists);
        EXPECT_EQ(files.write, c.write) << c.what;
        EXPECT_EQ(files.read, c.read) << c.what;
    }
}

} // namespace
