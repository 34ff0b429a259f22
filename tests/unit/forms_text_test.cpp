// Case as the program changes it, the same on every system: letter for letter, as Windows maps.
#include "forms/platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormsText, CaseFollowsTheLettersOfEveryScriptAndLeavesTheRest)
{
    const struct {
        std::wstring lower, upper;
    } cases[] = {
        {L"", L""},
        {L"tarvell's glimmerkin", L"TARVELL'S GLIMMERKIN"},
        {L"\u00e9", L"\u00c9"},
        {L"\u00e4\u00f6\u00fc \u00e8", L"\u00c4\u00d6\u00dc \u00c8"},
        {L"\u00e4\u00f6\u00fc \u00e9\u00e8", L"\u00c4\u00d6\u00dc \u00c9\u00c8"},
        {L"\u03b1\u03b2\u03b3 \u0434\u043e\u043c", L"\u0391\u0392\u0393 \u0414\u041e\u041c"},
        {L"c:\\12-34_(x).ini", L"C:\\12-34_(X).INI"},
        {L"/12-34_(x).ini", L"/12-34_(X).INI"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forms::UpperCase(c.lower), c.upper);
        EXPECT_EQ(forms::LowerCase(c.upper), c.lower);
        EXPECT_EQ(forms::UpperCase(c.upper), c.upper);
    }
    // One character for one: the sharp s has no capital of its own there.
    EXPECT_EQ(forms::UpperCase(L"stra\u00dfe"), L"STRA\u00dfE");
}

} // namespace
