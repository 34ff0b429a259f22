#include "app/settings/settings_place.h"

SettingsFiles ChooseSettingsFiles(const std::wstring& beside, const std::wstring& users, bool installed,
                                  bool folderWritable, bool usersExists, bool besideExists)
{
    if (!installed && folderWritable)
        return {beside, beside};
    if (!usersExists && besideExists)
        return {users, beside};
    return {users, users};
}
