#include "forms/numbers.h"

#include "forms/errors.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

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
    // Written so that NaN fails too. Within these limits the truncating cast is defined and
    // value - whole is exact. By hand rather than with nearbyint, so that a rounding mode set
    // elsewhere cannot change the result, and fast: every pixel read comes through here.
    if (!(value >= -2147483648.5 && value <= 2147483647.5))
        RaiseOverflow();
    auto whole = static_cast<std::int32_t>(value);
    const double fraction = value - whole;
    const bool odd = (whole & 1) != 0;
    if (fraction > 0.5 || (fraction == 0.5 && odd)) {
        if (whole == std::numeric_limits<std::int32_t>::max())
            RaiseOverflow();
        ++whole;
    } else if (fraction < -0.5 || (fraction == -0.5 && odd)) {
        --whole;
    }
    return whole;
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
    // The number without its blanks, for strtod. The program never leaves the "C" locale, so
    // the decimal point there is "." whatever the user's regional settings.
    std::string number;
    Reader reader(text);
    const auto take = [&] {
        number += static_cast<char>(reader.Peek());
        reader.Next();
    };
    const auto takeDigits = [&] {
        const bool any = IsDigit(reader.Peek());
        while (IsDigit(reader.Peek()))
            take();
        return any;
    };

    if (reader.Peek() == L'-' || reader.Peek() == L'+')
        take();
    bool anyDigit = takeDigits();
    if (reader.Peek() == L'.') {
        take();
        anyDigit = takeDigits() || anyDigit;
    }
    if (!anyDigit)
        return 0.0;

    // An exponent counts only with a digit; otherwise the number ends before the "E".
    if (reader.Peek() == L'E' || reader.Peek() == L'e') {
        reader.Next();
        std::string exponent = "e";
        if (reader.Peek() == L'-' || reader.Peek() == L'+') {
            exponent += static_cast<char>(reader.Peek());
            reader.Next();
        }
        if (IsDigit(reader.Peek())) {
            number += exponent;
            takeDigits();
        }
    }

    errno = 0;
    const double value = std::strtod(number.c_str(), nullptr);
    // Too small is no error: it comes back as 0 or a denormal.
    if (errno == ERANGE && std::isinf(value))
        RaiseOverflow();
    return value;
}

std::wstring ToText(float value, wchar_t decimalSeparator)
{
    if (!std::isfinite(value))
        throw Error("Invalid procedure call or argument");
    // A negative zero shows as 0.
    if (value == 0.0f)
        return L"0";

    char digits[32];
    std::snprintf(digits, sizeof digits, "%.7G", static_cast<double>(value));
    std::wstring text;
    for (const char* p = digits; *p != '\0'; ++p)
        text += *p == '.' ? decimalSeparator : static_cast<wchar_t>(*p);
    return text;
}

} // namespace forms
