#include "forms/application.h"
#include "forms/errors.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ScopedAppData {
public:
    explicit ScopedAppData(const wchar_t* value)
    {
        wchar_t buffer[MAX_PATH];
        const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
        had_ = n > 0 && n < MAX_PATH;
        if (had_)
            old_.assign(buffer, n);
        SetEnvironmentVariableW(L"APPDATA", value);
    }
    ~ScopedAppData() { SetEnvironmentVariableW(L"APPDATA", had_ ? old_.c_str() : nullptr); }
    ScopedAppData(const ScopedAppData&) = delete;
    ScopedAppData& operator=(const ScopedAppData&) = delete;

private:
    bool had_ = false;
    std::wstring old_;
};

TEST(UserSettingsPath, IsTheProductsFolderInTheUsersApplicationData)
{
    const ScopedAppData appData(L"C:\\Users\\Someone\\AppData\\Roaming");
    EXPECT_EQ(forms::App.UserSettingsPath(L"Tarvell's Glimmerkin"),
              L"C:\\Users\\Someone\\AppData\\Roaming\\Tarvell's Glimmerkin");
}

TEST(UserSettingsPath, ALongApplicationDataPathIsNotCut)
{
    const std::wstring longPath = L"C:\\" + std::wstring(400, L'a');
    const ScopedAppData appData(longPath.c_str());
    EXPECT_EQ(forms::App.UserSettingsPath(L"Product"), longPath + L"\\Product");
}

TEST(UserSettingsPath, WithoutApplicationDataThereIsNone)
{
    const ScopedAppData appData(nullptr);
    EXPECT_THROW(forms::App.UserSettingsPath(L"Tarvell's Glimmerkin"), forms::Error);
}

TEST(PathWritable, HoldsForTheTestsOwnFolderAndLeavesNothingThere)
{
    EXPECT_TRUE(forms::App.PathWritable());
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((forms::App.Path() + L"\\~forms-*.tmp").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
}

} // namespace
