#pragma once
#include <string>

// Where the position is kept. An installed copy keeps it in the user's own folder, for every
// user; a portable copy keeps it beside itself, or in the user's own folder when it cannot write
// in its own. Kept in the user's folder, a file found beside the program is read until the
// user's own exists.
struct SettingsFiles {
    std::wstring write;
    std::wstring read;
};

SettingsFiles ChooseSettingsFiles(const std::wstring& beside, const std::wstring& users, bool installed,
                                  bool folderWritable, bool usersExists, bool besideExists);
