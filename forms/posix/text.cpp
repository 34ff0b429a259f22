#include "forms/platform/text.h"
#include "forms/posix/state.h"
#include "forms/utf8.h"

#include <algorithm>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>

// The system's "ANSI" code page is UTF-8 here, converted by hand: the C library's converters
// would follow a global locale that the program leaves as "C". Bytes that are no UTF-8 are kept
// as escapes, so that no path is lost on its way through the program's texts.
namespace forms {

namespace {

constexpr char32_t Replacement = 0xFFFD;
// A byte that does not decode stands for itself as a lone low surrogate, U+DC80 to U+DCFF, which
// no decoded text holds, and turns back into the same byte: paths survive byte for byte.
constexpr char32_t EscapeBase = 0xDC00;

bool IsEscapedByte(char32_t c) noexcept
{
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF;
}

bool IsScalarValue(char32_t c) noexcept
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// A byte that did not decode comes back as itself; what is no character as U+FFFD.
void AppendText(std::string& out, char32_t c)
{
    if (IsEscapedByte(c))
        out += static_cast<char>(c - EscapeBase);
    else
        AppendUtf8(out, IsScalarValue(c) ? c : Replacement);
}

// The length of the sequence a lead byte starts and the range its second byte must lie in,
// which rules out overlong forms, surrogates and values past U+10FFFF; 0 for no lead byte.
struct Lead {
    int length;
    unsigned char low, high;
};

Lead LeadOf(unsigned char byte) noexcept
{
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2, 0x80, 0xBF};
    if (byte == 0xE0)
        return {3, 0xA0, 0xBF};
    if (byte == 0xED)
        return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {3, 0x80, 0xBF};
    if (byte == 0xF0)
        return {4, 0x90, 0xBF};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {4, 0x80, 0xBF};
    if (byte == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// The locale that only says which letters have which case; null when the system lacks it,
// and then only ASCII letters change.
locale_t CaseLocale() noexcept
{
    posix::State& state = posix::TheState();
    if (!state.caseLocaleLoaded) {
        state.caseLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        state.caseLocaleLoaded = true;
    }
    return state.caseLocale;
}

template <class Map, class Ascii>
std::wstring CaseMapped(std::wstring_view text, Map map, Ascii ascii)
{
    std::wstring result(text);
    // The settings names are plain ASCII: loading the locale's tables for them would only cost
    // the program memory.
    const bool plain = std::all_of(result.begin(), result.end(), [](wchar_t c) { return c < 0x80; });
    const locale_t locale = plain ? static_cast<locale_t>(nullptr) : CaseLocale();
    for (wchar_t& c : result)
        c = locale ? static_cast<wchar_t>(map(static_cast<wint_t>(c), locale)) : ascii(c);
    return result;
}

} // namespace

std::string ToAnsi(std::wstring_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const wchar_t c : text)
        AppendText(result, static_cast<char32_t>(c));
    return result;
}

std::wstring FromAnsi(std::string_view text)
{
    std::wstring result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            result += static_cast<wchar_t>(byte);
            ++i;
            continue;
        }
        const Lead lead = LeadOf(byte);
        char32_t c = byte & (0x7F >> lead.length);
        std::size_t next = i + 1;
        bool complete = lead.length > 0;
        for (int k = 1; complete && k < lead.length; ++k, ++next) {
            const auto follower = next < text.size() ? static_cast<unsigned char>(text[next]) : 0;
            const unsigned char low = k == 1 ? lead.low : 0x80, high = k == 1 ? lead.high : 0xBF;
            if (next >= text.size() || follower < low || follower > high) {
                complete = false;
                break;
            }
            c = c << 6 | (follower & 0x3F);
        }
        if (complete) {
            result += static_cast<wchar_t>(c);
        } else {
            // Up to where it broke, each byte stands for itself.
            for (; i < next; ++i)
                result += static_cast<wchar_t>(EscapeBase + static_cast<unsigned char>(text[i]));
        }
        i = next;
    }
    return result;
}

std::wstring UpperCase(std::wstring_view text)
{
    return CaseMapped(text, towupper_l, [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; });
}

std::wstring LowerCase(std::wstring_view text)
{
    return CaseMapped(text, towlower_l, [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; });
}

// The user's own setting from the environment, read without touching the program's locale,
// which stays "C" so that numbers are parsed with ".".
wchar_t DecimalSeparator()
{
    const locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (!numeric)
        return L'.';
    const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
    const std::wstring separator = radix ? FromAnsi(radix) : std::wstring();
    freelocale(numeric);
    return separator.empty() ? L'.' : separator[0];
}

wchar_t PathSeparator()
{
    return L'/';
}

} // namespace forms
