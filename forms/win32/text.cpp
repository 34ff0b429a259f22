#include "forms/platform/text.h"

#include "forms/errors.h"
#include <windows.h>

#include <climits>

namespace forms {

namespace {

int Length(std::size_t size)
{
    if (size > static_cast<std::size_t>(INT_MAX))
        throw Error("text too long");
    return static_cast<int>(size);
}

std::wstring CaseMapped(std::wstring_view text, DWORD flags)
{
    if (text.empty())
        return {};
    const int length = Length(text.size());
    const int needed = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, text.data(), length, nullptr, 0,
                                     nullptr, nullptr, 0);
    if (needed <= 0)
        throw Error("cannot change the case of the text");
    std::wstring result(static_cast<std::size_t>(needed), L'\0');
    if (LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, text.data(), length, result.data(), needed, nullptr,
                      nullptr, 0) != needed)
        throw Error("cannot change the case of the text");
    return result;
}

} // namespace

std::string ToAnsi(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length = Length(text.size());
    const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        throw Error("cannot convert the text to the system code page");
    std::string result(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text.data(), length, result.data(), needed, nullptr, nullptr) != needed)
        throw Error("cannot convert the text to the system code page");
    return result;
}

std::wstring FromAnsi(std::string_view text)
{
    if (text.empty())
        return {};
    const int length = Length(text.size());
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (needed <= 0)
        throw Error("cannot convert the text from the system code page");
    std::wstring result(static_cast<std::size_t>(needed), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text.data(), length, result.data(), needed) != needed)
        throw Error("cannot convert the text from the system code page");
    return result;
}

std::wstring UpperCase(std::wstring_view text)
{
    return CaseMapped(text, LCMAP_UPPERCASE);
}

std::wstring LowerCase(std::wstring_view text)
{
    return CaseMapped(text, LCMAP_LOWERCASE);
}

wchar_t DecimalSeparator()
{
    wchar_t separator[8] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) <= 1)
        return L'.';
    return separator[0];
}

wchar_t PathSeparator()
{
    return L'\\';
}

} // namespace forms
