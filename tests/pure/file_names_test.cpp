#include "forms/file_names.h"

#include <gtest/gtest.h>

namespace {

TEST(NameWithoutExtension, DropsTheFolderAndTheLastExtension)
{
    const struct {
        std::wstring_view path, separators;
        std::wstring name;
    } cases[] = {
        {L"C:\\Toys\\Glimmerkin.exe", L"\\/", L"Glimmerkin"},
        {L"C:/Toys/a.b.exe", L"\\/", L"a.b"},
        {L"/usr/local/bin/glimmerkin", L"/", L"glimmerkin"},
        {L"/odd\\name.x", L"/", L"odd\\name"},  // a backslash is part of a Linux name
        {L"/home/me.d/tool", L"/", L"tool"},     // a dot in a folder is no extension
        {L"bare", L"/", L"bare"},
        {L"/", L"/", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::NameWithoutExtension(c.path, c.separators), c.name) << std::wstring(c.path).size();
}

TEST(NameStart, IsJustAfterTheLastSeparator)
{
    EXPECT_EQ(forms::NameStart(L"C:\\Toys\\G.exe", L"\\/"), 8u);
    EXPECT_EQ(forms::NameStart(L"/glimmerkin", L"/"), 1u);
    EXPECT_EQ(forms::NameStart(L"glimmerkin", L"/"), 0u);
}

} // namespace
