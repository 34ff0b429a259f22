#include "forms/display_names.h"

namespace forms {

namespace {

bool Plain(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == '[' || c == ']' || c == ':';
}

} // namespace

std::string DisplayKey(std::string_view displayName)
{
    const std::size_t colon = displayName.rfind(':');
    if (colon == std::string_view::npos)
        return {};
    std::string_view host = displayName.substr(0, colon);
    std::string_view number = displayName.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (host == "unix")
        host = {};
    std::string key;
    constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : std::string(host) + ":" + std::string(number)) {
        if (Plain(c)) {
            key += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            key.append({'%', hex[byte >> 4], hex[byte & 0xF]});
        }
    }
    return key;
}

} // namespace forms
