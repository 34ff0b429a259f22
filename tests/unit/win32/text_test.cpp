#include "forms/platform/text.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormsText, AnsiTextRoundTripsAndKeepsAsciiAsItIs)
{
    using namespace std::string_literals;
    const std::wstring cases[] = {L""s, L"Top=345"s, L"C:\\Toys\\Glimmerkin.ini"s, L"Gr\u00fc\u00dfe \u00e9t\u00e9"s,
                                  L"with\0nul"s};
    for (const std::wstring& text : cases)
        EXPECT_EQ(forms::FromAnsi(forms::ToAnsi(text)), text);
    EXPECT_EQ(forms::ToAnsi(L"Top=345 \\ \x7f"), "Top=345 \\ \x7f");
    EXPECT_EQ(forms::ToAnsi(L"with\0nul"s), "with\0nul"s) << "the length decides, not a nul";
    EXPECT_EQ(forms::FromAnsi("-1.5E+07"), L"-1.5E+07");
}

TEST(FormsText, TheDecimalSeparatorIsTheOneNumbersAreFormattedWith)
{
    wchar_t formatted[32] = {};
    ASSERT_GT(GetNumberFormatEx(LOCALE_NAME_USER_DEFAULT, 0, L"1.5", nullptr, formatted, 32), 0);
    const std::wstring text = formatted;
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(forms::DecimalSeparator(), text[1]);
}

} // namespace
