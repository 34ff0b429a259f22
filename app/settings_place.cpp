#include "app/settings_place.h"

SettingsFiles ChooseSettingsFiles(const std::wstring& beside, const std::wstring& users, bool folderWritable,
                                  bool usersExists, bool besideExists)
{
    if (folderWritable)
        return {beside, beside};
    if (!usersExists && besideExists)
        return {users, beside};
    return {users, users};
}
