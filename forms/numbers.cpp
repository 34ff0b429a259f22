#include "forms/numbers.h"

#include "forms/errors.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace forms {

namespace {

[[noreturn]] void RaiseOverflow()
{
    throw Error("Overflow");
}

bool IsBlank(wchar_t c) noexcept
{
    // Only these; a carriage return or a non-breaking space ends the number.
    return c == L' ' || c == L'\t' || c == L'\n';
}

bool IsDigit(wchar_t c) noexcept
{
    return c >= L'0' && c <= L'9';
}

// Walks a text as if its blanks were not there.
class Reader {
public:
    explicit Reader(std::wstring_view text) noexcept : text_(text) { SkipBlanks(); }

    // 0 at the end; a NUL in the text ends the number just the same.
    wchar_t Peek() const noexcept { return position_ < text_.size() ? text_[position_] : L'\0'; }
    void Next() noexcept
    {
        ++position_;
        SkipBlanks();
    }

private:
    void SkipBlanks() noexcept
    {
        while (position_ < text_.size() && IsBlank(text_[position_]))
            ++position_;
    }

    std::wstring_view text_;
    std::size_t position_ = 0;
};

// Enough to tell a result too large from one too small; far beyond any double's exponent.
constexpr std::int64_t ExponentCap = 1'000'000'000;

} // namespace

std::int32_t Add(std::int32_t a, std::int32_t b)
{
    std::int32_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        RaiseOverflow();
    return sum;
}

std::int32_t Subtract(std::int32_t a, std::int32_t b)
{
    std::int32_t difference;
    if (__builtin_sub_overflow(a, b, &difference))
        RaiseOverflow();
    return difference;
}

std::int32_t RoundToInt32(double value)
{
    // Done by hand rather than with nearbyint, so that a rounding mode another module set
    // cannot change the result. value - floor(value) is exact for every finite double.
    double rounded = std::floor(value);
    const double fraction = value - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0))
        rounded += 1.0;
    // Written so that NaN and infinities fail too.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        RaiseOverflow();
    return static_cast<std::int32_t>(rounded);
}

float ToSingle(double value)
{
    const auto single = static_cast<float>(value);
    if (std::isinf(single) && !std::isinf(value))
        RaiseOverflow();
    return single;
}

double LeadingNumber(std::wstring_view text)
{
    // The characters for from_chars, which takes neither blanks nor a "+".
    std::string number;
    Reader reader(text);

    if (reader.Peek() == L'-') {
        number += '-';
        reader.Next();
    } else if (reader.Peek() == L'+') {
        reader.Next();
    }

    // Where the first significant digit stands relative to the decimal point, so that a
    // result out of range can be told to be too large or too small.
    bool anyDigit = false;
    bool significant = false;
    std::int64_t leadingExponent = 0;
    while (IsDigit(reader.Peek())) {
        const wchar_t c = reader.Peek();
        anyDigit = true;
        significant = significant || c != L'0';
        if (significant)
            ++leadingExponent;
        number += static_cast<char>(c);
        reader.Next();
    }
    if (reader.Peek() == L'.') {
        number += '.';
        reader.Next();
        while (IsDigit(reader.Peek())) {
            const wchar_t c = reader.Peek();
            anyDigit = true;
            if (!significant && c == L'0')
                --leadingExponent;
            significant = significant || c != L'0';
            number += static_cast<char>(c);
            reader.Next();
        }
    }
    if (!anyDigit)
        return 0.0;

    // An exponent counts only with a digit; otherwise the number ended before the "E", and
    // nothing after it is read anyway.
    std::int64_t exponent = 0;
    if (reader.Peek() == L'E' || reader.Peek() == L'e') {
        reader.Next();
        bool negative = false;
        if (reader.Peek() == L'-' || reader.Peek() == L'+') {
            negative = reader.Peek() == L'-';
            reader.Next();
        }
        if (IsDigit(reader.Peek())) {
            number += negative ? "e-" : "e";
            while (IsDigit(reader.Peek())) {
                const wchar_t c = reader.Peek();
                number += static_cast<char>(c);
                if (exponent < ExponentCap)
                    exponent = exponent * 10 + (c - L'0');
                reader.Next();
            }
            if (negative)
                exponent = -exponent;
        }
    }

    double value = 0.0;
    const char* const first = number.data();
    const char* const last = first + number.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // from_chars says the same for both ends: too small is 0, too large raises.
        if (leadingExponent + exponent > 0)
            RaiseOverflow();
        return number.front() == '-' ? -0.0 : 0.0;
    }
    if (error != std::errc{} || end != last || !std::isfinite(value))
        RaiseOverflow();
    return value;
}

std::wstring ToText(float value, wchar_t decimalSeparator)
{
    if (!std::isfinite(value))
        throw Error("Invalid procedure call or argument");
    // "%.7G" without printf's locale; a negative zero shows as 0.
    if (value == 0.0f)
        return L"0";

    char digits[32];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 7);
    if (error != std::errc{})
        throw Error("Invalid procedure call or argument");

    std::wstring text;
    text.reserve(static_cast<std::size_t>(end - digits));
    for (const char* p = digits; p != end; ++p) {
        if (*p == '.')
            text += decimalSeparator;
        else if (*p == 'e')
            text += L'E';
        else
            text += static_cast<wchar_t>(*p);
    }
    return text;
}

} // namespace forms
