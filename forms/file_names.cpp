#include "forms/file_names.h"

namespace forms {

std::size_t NameStart(std::wstring_view path, std::wstring_view separators) noexcept
{
    const std::size_t separator = path.find_last_of(separators);
    return separator == std::wstring_view::npos ? 0 : separator + 1;
}

std::wstring NameWithoutExtension(std::wstring_view path, std::wstring_view separators)
{
    std::wstring_view name = path.substr(NameStart(path, separators));
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring_view::npos)
        name = name.substr(0, dot);
    return std::wstring(name);
}

} // namespace forms
