#include "winapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

// The version resource linked into the program (and so into this test) carries the project's
// version, which the build passes here on its own.
namespace {

std::string VersionResource()
{
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    if (!found)
        return {};
    const HGLOBAL loaded = LoadResource(nullptr, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    return bytes ? std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, found)) : std::string();
}

TEST(VersionResource, CarriesTheProjectVersion)
{
    const std::string resource = VersionResource();
    ASSERT_FALSE(resource.empty());
    const DWORD signature = 0xFEEF04BD;
    const std::size_t at = resource.find(std::string(reinterpret_cast<const char*>(&signature), 4));
    ASSERT_NE(at, std::string::npos);
    ASSERT_LE(at + sizeof(VS_FIXEDFILEINFO), resource.size());
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, resource.data() + at, sizeof info);
    const DWORD expectedMS = (GLIMMERKIN_EXPECTED_MAJOR << 16) | GLIMMERKIN_EXPECTED_MINOR;
    const DWORD expectedLS = GLIMMERKIN_EXPECTED_PATCH << 16;
    EXPECT_EQ(info.dwFileVersionMS, expectedMS);
    EXPECT_EQ(info.dwFileVersionLS, expectedLS);
    EXPECT_EQ(info.dwProductVersionMS, expectedMS);
    EXPECT_EQ(info.dwProductVersionLS, expectedLS);
    // The texts, in UTF-16 as resources hold them.
    const std::wstring text(reinterpret_cast<const wchar_t*>(resource.data()), resource.size() / 2);
    const std::wstring version = std::to_wstring(GLIMMERKIN_EXPECTED_MAJOR) + L"." +
                                 std::to_wstring(GLIMMERKIN_EXPECTED_MINOR) + L"." +
                                 std::to_wstring(GLIMMERKIN_EXPECTED_PATCH) + L".0";
    for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
        const std::size_t key = text.find(name);
        ASSERT_NE(key, std::wstring::npos) << name;
        // The value follows the key's terminating NUL and its padding to a 32-bit boundary.
        std::size_t value = key + std::wcslen(name) + 1;
        while (value < text.size() && text[value] == L'\0')
            ++value;
        EXPECT_EQ(text.substr(value, version.size() + 1), version + std::wstring(1, L'\0'))
            << name;
    }
}

} // namespace
