#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Number conversions and arithmetic with the forms run time's rules: signed 32-bit integers
// with overflow detection, rounding half to even, and a number-to-text form with at most seven
// significant digits. Failures raise forms::Error.
namespace forms {

std::int32_t Add(std::int32_t a, std::int32_t b);
std::int32_t Subtract(std::int32_t a, std::int32_t b);

// Nearest 32-bit integer, a half to the even neighbour; out of range or NaN raises.
std::int32_t RoundToInt32(double value);

// The nearest single-precision number; a value beyond the single range raises.
float ToSingle(double value);

// The leading number of a text: blanks, tabs and line feeds are skipped anywhere; an optional
// sign, digits, "." and digits, an optional exponent. Reading stops at the first character that
// does not fit; no number gives 0. "." is the decimal point whatever the regional settings.
// A number too large for a double raises.
double LeadingNumber(std::wstring_view text);

// A single-precision number as text: at most 7 significant digits, "-" before a negative
// value, no blanks, no decimal point for a whole number, exponent form ("1E+07") only where
// seven digits cannot hold the number. The fraction follows the given decimal separator.
std::wstring ToText(float value, wchar_t decimalSeparator);

// The same with the user's decimal separator.
std::wstring ToText(float value);

} // namespace forms
