#include "forms/errors.h"
#include "forms/numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

using forms::Add;
using forms::LeadingNumber;
using forms::RoundToInt32;
using forms::Subtract;
using forms::ToText;

constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();

// A text for a failure message, with control and non-ASCII characters as codes.
std::string Shown(std::wstring_view text)
{
    std::string shown = "\"";
    for (const wchar_t c : text) {
        if (c >= 32 && c < 127)
            shown += static_cast<char>(c);
        else
            shown.append("<").append(std::to_string(static_cast<unsigned>(c))).append(">");
    }
    return shown + "\"";
}

// ---- Add and Subtract ----------------------------------------------------------------------

struct SumCase {
    std::int32_t a, b, result;
};

TEST(AddSubtract, ResultsUpToTheLimits)
{
    const SumCase sums[] = {
        {2, 3, 5}, {-7, 4, -3}, {Max - 1, 1, Max}, {Min + 1, -1, Min}, {Max, Min, -1}, {0, Min, Min},
    };
    for (const auto& c : sums)
        EXPECT_EQ(Add(c.a, c.b), c.result) << c.a << " + " << c.b;

    const SumCase differences[] = {
        {5, 3, 2}, {-7, 4, -11}, {Max, 0, Max}, {Min + 1, 1, Min}, {-1, Max, Min}, {Max, Max, 0},
        {0, Max, -Max},
    };
    for (const auto& c : differences)
        EXPECT_EQ(Subtract(c.a, c.b), c.result) << c.a << " - " << c.b;
}

TEST(AddSubtract, OverflowRaises)
{
    EXPECT_THROW(Add(Max, 1), forms::Error);
    EXPECT_THROW(Add(Min, -1), forms::Error);
    EXPECT_THROW(Add(Max, Max), forms::Error);
    EXPECT_THROW(Subtract(Min, 1), forms::Error);
    EXPECT_THROW(Subtract(Max, -1), forms::Error);
    EXPECT_THROW(Subtract(0, Min), forms::Error);  // -Min does not exist
}

// ---- RoundToInt32 --------------------------------------------------------------------------

struct RoundCase {
    double value;
    std::int32_t rounded;
};

TEST(RoundToInt32, NearestWithHalvesToEven)
{
    const RoundCase cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {0.49999999999999994, 0},  // adding 0.5 first would give 1
        {1.4999999999999998, 1},
        {2.5000000000000004, 3},
        {-2.7, -3},
        {7.2, 7},
        {-495.5, -496},
        {2147483647.49, Max},
        {2147483646.5, 2147483646},
        {2147483647.0, Max},
        {-2147483648.0, Min},
        {-2147483648.5, Min},  // ties to the even limit
        {-2147483647.5, Min},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundToInt32(c.value), c.rounded) << std::to_string(c.value);
}

TEST(RoundToInt32, OutOfRangeOrNotANumberRaises)
{
    const double cases[] = {
        2147483647.5,  // rounds to 2^31
        2147483648.0,
        -2147483648.51,
        -2147483649.0,
        1e300,
        -1e300,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (const double value : cases)
        EXPECT_THROW(RoundToInt32(value), forms::Error) << std::to_string(value);
}

// ---- LeadingNumber -------------------------------------------------------------------------

struct TextNumber {
    const wchar_t* text;
    double number;
};

TEST(LeadingNumber, StoredValuesAndNumberForms)
{
    const TextNumber cases[] = {
        // As window positions come back from the settings file.
        {L"-150", -150},
        {L"1 23", 123},
        {L"1.5E2", 150},
        {L"857,25", 857},
        {L"300px", 300},
        {L"abc", 0},
        // Signs.
        {L"+7", 7},
        {L"- 5", -5},
        {L"+-5", 0},
        {L"--5", 0},
        // Fractions.
        {L".5", 0.5},
        {L"5.", 5},
        {L"-.25", -0.25},
        {L"1.2.3", 1.2},
        {L"007.50", 7.5},
        // Exponents, which need a digit.
        {L"1e-2", 0.01},
        {L"2E+3", 2000},
        {L"-1.5e-1", -0.15},
        {L"1E", 1},
        {L"1E+", 1},
        {L"1E-x", 1},
        {L"1.5e", 1.5},
        {L"1E2E3", 100},
        {L"E5", 0},
        // Blanks, tabs and line feeds anywhere; nothing else.
        {L"  42", 42},
        {L"\t1\n2 3", 123},
        {L" - 1 . 5 E - 1 ", -0.15},
        {L"1\r2", 1},
        {L"\r5", 0},
        {L"1\u00A02", 1},  // a non-breaking space is no blank
        {L"\u0661", 0},    // nor is another script's digit a digit
        // No number at all.
        {L"", 0},
        {L".", 0},
        {L"-", 0},
        {L"+", 0},
        {L"-.", 0},
        {L" ", 0},
        {L".E5", 0},
        // Limits of a double.
        {L"1.7976931348623157E308", DBL_MAX},
        {L"4.9E-324", 4.9E-324},
        {L"0E999999", 0},
    };
    for (const auto& c : cases) {
        const std::wstring text = c.text;
        EXPECT_EQ(LeadingNumber(text), c.number) << Shown(text);
    }
}

TEST(LeadingNumber, StopsAtEmbeddedNul)
{
    const std::wstring text(L"12\0" L"34", 5);
    EXPECT_EQ(LeadingNumber(text), 12);
}

TEST(LeadingNumber, TooLargeRaisesTooSmallGivesZero)
{
    const std::wstring tooLarge[] = {
        L"1E400",
        L"-1E400",
        L"1.8E308",
        L"1E99999999999999999999",
        std::wstring(400, L'9'),
        L"0." + std::wstring(400, L'0') + L"1E800",  // small digits, a larger exponent
    };
    for (const auto& text : tooLarge)
        EXPECT_THROW(LeadingNumber(text), forms::Error) << text.size() << " characters";

    const std::wstring tooSmall[] = {
        L"1E-400",
        L"-1E-400",
        L"1E-99999999999999999999",
        L"1" + std::wstring(400, L'0') + L"E-800",  // many digits, a smaller exponent
    };
    for (const auto& text : tooSmall)
        EXPECT_EQ(LeadingNumber(text), 0.0) << text.size() << " characters";
}

TEST(LeadingNumber, LongestStoredValues)
{
    // A settings value is up to 2,047 characters.
    constexpr std::size_t Longest = 2047;
    EXPECT_THROW(LeadingNumber(std::wstring(Longest, L'7')), forms::Error);
    EXPECT_EQ(LeadingNumber(std::wstring(Longest - 1, L'0') + L"5"), 5);
    EXPECT_EQ(LeadingNumber(L"0." + std::wstring(Longest - 3, L'0') + L"5"), 0.0);
    EXPECT_EQ(LeadingNumber(L"1" + std::wstring(Longest - 7, L'0') + L"E-2040"), 1.0);
    std::wstring spaced;
    while (spaced.size() + 2 <= Longest)
        spaced += L" 3";
    EXPECT_THROW(LeadingNumber(spaced), forms::Error);  // 1,023 threes
}

// ---- ToText --------------------------------------------------------------------------------

struct NumberText {
    float value;
    const wchar_t* text;
};

TEST(ToText, SevenSignificantDigits)
{
    const NumberText cases[] = {
        {345.0f, L"345"},
        {-150.0f, L"-150"},
        {0.0f, L"0"},
        {-0.0f, L"0"},
        {857.25f, L"857.25"},
        {0.5f, L"0.5"},
        {0.1f, L"0.1"},  // the float is 0.100000001490116...
        {1.0f / 3.0f, L"0.3333333"},
        {123456.7f, L"123456.7"},
        {99999.99f, L"99999.99"},
        // Seven digits still fit, eight do not.
        {1234567.0f, L"1234567"},
        {9999999.0f, L"9999999"},
        {1234567.4f, L"1234567"},
        {10000000.0f, L"1E+07"},
        {12345678.0f, L"1.234568E+07"},
        {-12345678.0f, L"-1.234568E+07"},
        {99999999.0f, L"1E+08"},
        {0.0001f, L"0.0001"},
        {0.00012345678f, L"0.0001234568"},
        {0.00001f, L"1E-05"},
        {-0.000025f, L"-2.5E-05"},
        {FLT_MAX, L"3.402823E+38"},
        {1.5e-45f, L"1.401298E-45"},  // the smallest denormal
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToText(c.value, L'.'), c.text) << Shown(c.text);
}

TEST(ToText, GivenDecimalSeparator)
{
    EXPECT_EQ(ToText(857.25f, L','), L"857,25");
    EXPECT_EQ(ToText(-0.5f, L','), L"-0,5");
    EXPECT_EQ(ToText(12345678.0f, L','), L"1,234568E+07");
    EXPECT_EQ(ToText(345.0f, L','), L"345");
    EXPECT_EQ(ToText(1E+07f, L','), L"1E+07");
}

TEST(ToText, NotFiniteRaises)
{
    EXPECT_THROW(ToText(std::numeric_limits<float>::infinity(), L'.'), forms::Error);
    EXPECT_THROW(ToText(-std::numeric_limits<float>::infinity(), L'.'), forms::Error);
    EXPECT_THROW(ToText(std::numeric_limits<float>::quiet_NaN(), L'.'), forms::Error);
}

TEST(ToText, ReadsBackAsTheSameWindowPosition)
{
    // Positions are stored as text and read back on the next start.
    for (float value = -40000.0f; value <= 40000.0f; value += 0.25f) {
        const std::wstring text = ToText(value, L'.');
        EXPECT_EQ(static_cast<float>(LeadingNumber(text)), value) << std::to_string(value);
    }
}

} // namespace

namespace {

TEST(ToSingle, RoundsToTheNearestSingleAndFailsBeyondItsRange)
{
    EXPECT_EQ(forms::ToSingle(345.0), 345.0f);
    EXPECT_EQ(forms::ToSingle(0.1), 0.1f);
    EXPECT_EQ(forms::ToSingle(-3.4e38), -3.4e38f);
    EXPECT_THROW(forms::ToSingle(1e39), forms::Error);
    EXPECT_THROW(forms::ToSingle(-1e300), forms::Error);
}

} // namespace
