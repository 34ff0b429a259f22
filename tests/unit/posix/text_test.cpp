// Text as the Linux backends convert it, and numbers in the user's locale.
#include "forms/numbers.h"
#include "forms/platform/text.h"
#include "scoped_variable.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(LinuxText, AnsiIsUtf8AndRoundTrips)
{
    using namespace std::string_literals;
    const struct {
        std::wstring text;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"Top=345", "Top=345"},
        {L"/home/\u00e9t\u00e9/Glimmerkin.ini", "/home/\xc3\xa9t\xc3\xa9/Glimmerkin.ini"},
        {L"\u20ac \u0434\u043e\u043c", "\xe2\x82\xac \xd0\xb4\xd0\xbe\xd0\xbc"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
        {L"with\0nul"s, "with\0nul"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forms::ToAnsi(c.text), c.utf8);
        EXPECT_EQ(forms::FromAnsi(c.utf8), c.text);
    }
}

// Each byte that does not decode stands for itself as U+DC80 to U+DCFF, as with Python's
// surrogateescape, and turns back into the same byte: a path holding one names the same file.
TEST(LinuxText, WhatIsNoUtf8SurvivesTheRoundTripByteForByte)
{
    const auto escaped = [](unsigned byte) { return static_cast<wchar_t>(0xDC00 + byte); };
    const struct {
        const char* what;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"a lone continuation byte", "a\x80z", {L'a', escaped(0x80), L'z'}},
        {"a Latin-1 byte", "caf\xe9", {L'c', L'a', L'f', escaped(0xE9)}},
        {"an overlong form", "\xc0\xaf", {escaped(0xC0), escaped(0xAF)}},
        {"a surrogate", "\xed\xa0\x80", {escaped(0xED), escaped(0xA0), escaped(0x80)}},
        {"an escape's own UTF-8", "\xed\xb2\x80", {escaped(0xED), escaped(0xB2), escaped(0x80)}},
        {"past U+10FFFF", "\xf4\x90\x80\x80", {escaped(0xF4), escaped(0x90), escaped(0x80), escaped(0x80)}},
        {"a sequence cut short, then ASCII", "\xe2\x82z", {escaped(0xE2), escaped(0x82), L'z'}},
        {"a sequence cut short at the end", "ok\xf0\x9f\x98", {L'o', L'k', escaped(0xF0), escaped(0x9F), escaped(0x98)}},
        {"a folder of Latin-1", "/home/\xe9t\xe9/Glimmerkin.ini",
         std::wstring(L"/home/") + escaped(0xE9) + L't' + escaped(0xE9) + L"/Glimmerkin.ini"},
        {"every byte from 0x80", [] { std::string all; for (unsigned b = 0x80; b < 0x100; ++b) all += static_cast<char>(b); return all; }(),
         [&] { std::wstring all; for (unsigned b = 0x80; b < 0x100; ++b) all += escaped(b); return all; }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forms::FromAnsi(c.bytes), c.text) << c.what;
        EXPECT_EQ(forms::ToAnsi(forms::FromAnsi(c.bytes)), c.bytes) << c.what;
    }
    // What no UTF-8 can hold and no byte stands for: a surrogate that is no escape, an escape of
    // an ASCII byte (which always decodes), a value past U+10FFFF.
    const std::wstring invalid = {static_cast<wchar_t>(0xD800), L'x', escaped(0x41), static_cast<wchar_t>(0x110000)};
    EXPECT_EQ(forms::ToAnsi(invalid), "\xef\xbf\xbdx\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(LinuxText, ChangingCaseLeavesTheProgramsLocale)
{
    EXPECT_EQ(forms::UpperCase(L"\u00e4"), L"\u00c4");
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C") << "the program's locale stays";
}

TEST(LinuxTextDeathTest, TheDecimalSeparatorIsTheUsersWithoutChangingTheProgramsLocale)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EQ(forms::PathSeparator(), L'/');
    {
        const ScopedVariable all("LC_ALL", "C");
        EXPECT_EQ(forms::DecimalSeparator(), L'.');
    }
    // A German locale made for the test alone, where the system has what it takes; the copy of
    // the process that runs the statement finds it made.
    const TempFolder folder(L"forms-posix-locales");
    const std::string locales = forms::ToAnsi(folder.Path());
    const std::string command = "localedef -i de_DE -f UTF-8 '" + locales + "de_DE.UTF-8' >/dev/null 2>&1";
    if (!std::filesystem::exists(locales + "de_DE.UTF-8") && std::system(command.c_str()) != 0)
        GTEST_SKIP() << "cannot make a German locale here";
    // In a copy of the process that ends without a leak check: glibc keeps what LOCPATH makes
    // it allocate. Each bit of the exit code is a check that failed.
    EXPECT_EXIT(
        {
            setenv("LOCPATH", locales.c_str(), 1);
            setenv("LC_ALL", "de_DE.UTF-8", 1);
            int failed = 0;
            if (forms::DecimalSeparator() != L',')
                failed |= 1;
            if (forms::ToText(857.25f) != L"857,25")
                failed |= 2;
            if (std::string(std::setlocale(LC_ALL, nullptr)) != "C")
                failed |= 4;
            if (forms::LeadingNumber(L"857.25") != 857.25)  // numbers are still read with '.'
                failed |= 8;
            std::_Exit(failed);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
