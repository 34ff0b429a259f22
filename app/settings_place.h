#pragma once
#include <string>

// Where the position is kept. A copy that can write in its own folder (a portable one) keeps it
// beside itself; an installed one keeps it in the user's own folder, and reads a file found
// beside it until the user's own exists.
struct SettingsFiles {
    std::wstring write;
    std::wstring read;
};

SettingsFiles ChooseSettingsFiles(const std::wstring& beside, const std::wstring& users, bool folderWritable,
                                  bool usersExists, bool besideExists);
