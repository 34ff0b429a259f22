#include "forms/profile.h"

#include <cstddef>
#include <vector>

// The rules work on the file's own code units, bytes or UTF-16 ones, so that what a write does
// not touch keeps every unit, even those that would not survive a conversion.
namespace forms {

namespace {

template <class Unit>
using Text = std::basic_string_view<Unit>;

template <class Unit>
bool IsBlank(Unit c)
{
    return c == Unit(' ') || c == Unit('\t');
}

template <class Unit>
Text<Unit> Trim(Text<Unit> text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

template <class Unit>
Unit FoldCase(Unit c)
{
    return c >= Unit('A') && c <= Unit('Z') ? static_cast<Unit>(c - Unit('A') + Unit('a')) : c;
}

template <class Unit>
bool SameName(Text<Unit> a, Text<Unit> b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

template <class Unit>
struct Line {
    enum Kind { Blank, Section, Key };
    std::size_t begin = 0;    // where the line starts in the text
    std::size_t textEnd = 0;  // where its line end starts
    std::size_t end = 0;      // after its line end
    Kind kind = Blank;
    Text<Unit> name;          // the section's or the key's, trimmed
    bool hasValue = false;    // a key line without "=" names a key but gives it no value
    Text<Unit> value;         // trimmed, quotes kept
};

template <class Unit>
Line<Unit> Parse(Text<Unit> text, std::size_t begin, std::size_t textEnd, std::size_t end)
{
    Line<Unit> line;
    line.begin = begin;
    line.textEnd = textEnd;
    line.end = end;
    const Text<Unit> content = Trim(text.substr(begin, textEnd - begin));
    if (content.empty())
        return line;
    // Like Windows, the name runs to the last "]"; a "[" without one starts an ordinary line.
    const std::size_t close = content.rfind(Unit(']'));
    if (content.front() == Unit('[') && close != Text<Unit>::npos) {
        line.kind = Line<Unit>::Section;
        line.name = Trim(content.substr(1, close - 1));
        return line;
    }
    line.kind = Line<Unit>::Key;
    const std::size_t equals = content.find(Unit('='));
    line.name = Trim(content.substr(0, equals));
    if (equals != Text<Unit>::npos) {
        line.hasValue = true;
        line.value = Trim(content.substr(equals + 1));
    }
    return line;
}

template <class Unit>
bool IsLineBreak(Unit c)
{
    return c == Unit('\r') || c == Unit('\n');
}

// CR, LF and CRLF all end a line.
template <class Unit>
std::vector<Line<Unit>> SplitLines(Text<Unit> text)
{
    std::vector<Line<Unit>> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t textEnd = begin;
        while (textEnd < text.size() && !IsLineBreak(text[textEnd]))
            ++textEnd;
        std::size_t end = textEnd;
        if (end < text.size())
            end += text[end] == Unit('\r') && end + 1 < text.size() && text[end + 1] == Unit('\n') ? 2 : 1;
        lines.push_back(Parse(text, begin, textEnd, end));
        begin = end;
    }
    return lines;
}

// Where a section and a key in it are: the first of each that matches. Lines before the first
// section belong to none.
struct Place {
    bool sectionFound = false;
    std::size_t section = 0;     // its "[name]" line
    std::size_t sectionEnd = 0;  // the next section's line, or the number of lines
    std::size_t lastFilled = 0;  // its last line that is not blank, perhaps the "[name]" line
    bool keyFound = false;
    std::size_t key = 0;
};

template <class Unit>
Place Find(const std::vector<Line<Unit>>& lines, Text<Unit> section, Text<Unit> key)
{
    Place place;
    std::size_t i = 0;
    while (i < lines.size() && !(lines[i].kind == Line<Unit>::Section && SameName(lines[i].name, section)))
        ++i;
    if (i == lines.size())
        return place;
    place.sectionFound = true;
    place.section = i;
    place.lastFilled = i;
    for (++i; i < lines.size() && lines[i].kind != Line<Unit>::Section; ++i) {
        if (lines[i].kind == Line<Unit>::Blank)
            continue;
        place.lastFilled = i;
        if (!place.keyFound && SameName(lines[i].name, key)) {
            place.keyFound = true;
            place.key = i;
        }
    }
    place.sectionEnd = i;
    return place;
}

template <class Unit>
std::optional<Text<Unit>> ValueIn(Text<Unit> text, Text<Unit> section, Text<Unit> key)
{
    const std::vector<Line<Unit>> lines = SplitLines(text);
    const Place place = Find(lines, Trim(section), Trim(key));
    // A key line without "=" gives the default, as with Windows.
    if (!place.keyFound || !lines[place.key].hasValue)
        return std::nullopt;
    Text<Unit> value = lines[place.key].value;
    // One pair of matching quotes around the value is not part of it.
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == Unit('"') || value.front() == Unit('\'')))
        value = value.substr(1, value.size() - 2);
    return value;
}

// The same write with its texts in the file's code units.
template <class Unit>
struct Write {
    Text<Unit> section;
    std::optional<Text<Unit>> key;
    std::optional<Text<Unit>> value;
};

template <class Unit>
std::basic_string<Unit> Written(Text<Unit> text, const Write<Unit>& write)
{
    using String = std::basic_string<Unit>;
    const Text<Unit> section = Trim(write.section);
    const Text<Unit> key = write.key ? Trim(*write.key) : Text<Unit>();
    const std::vector<Line<Unit>> lines = SplitLines(text);
    const Place place = Find(lines, section, key);
    // Lines we add end the way the file's lines do.
    static constexpr Unit crlf[] = {Unit('\r'), Unit('\n')};
    Text<Unit> lineEnd(crlf, 2);
    if (!lines.empty() && lines.front().end > lines.front().textEnd)
        lineEnd = text.substr(lines.front().textEnd, lines.front().end - lines.front().textEnd);
    const auto keyLine = [&](Text<Unit> name) {
        return String(name).append(1, Unit('=')).append(*write.value);
    };

    String result(text);
    if (!write.key) {
        if (place.sectionFound) {
            const std::size_t from = lines[place.section].begin;
            const std::size_t to = place.sectionEnd < lines.size() ? lines[place.sectionEnd].begin : text.size();
            result.erase(from, to - from);
        }
    } else if (!write.value) {
        if (place.keyFound)
            result.erase(lines[place.key].begin, lines[place.key].end - lines[place.key].begin);
    } else if (place.keyFound) {
        // The key keeps its spelling in the file, as with Windows.
        const Line<Unit>& line = lines[place.key];
        result.replace(line.begin, line.textEnd - line.begin, keyLine(line.name));
    } else if (place.sectionFound) {
        // At the end of its section, before any blank lines that part it from the next.
        const Line<Unit>& after = lines[place.lastFilled];
        String added = after.end == after.textEnd ? String(lineEnd) : String();
        added.append(keyLine(key)).append(lineEnd);
        result.insert(after.end, added);
    } else {
        if (!lines.empty() && lines.back().end == lines.back().textEnd)
            result.append(lineEnd);
        result.append(1, Unit('[')).append(section).append(1, Unit(']')).append(lineEnd);
        result.append(keyLine(key)).append(lineEnd);
    }
    return result;
}

constexpr char32_t Replacement = 0xFFFD;

// One character of UTF-8 from text[i], i moved past it; a byte that starts no whole, shortest
// sequence is U+FFFD alone.
char32_t NextCharacter(std::string_view text, std::size_t& i)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i++);
    if (lead < 0x80)
        return lead;
    int following = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3, c = lead & 0x07, least = 0x10000;
    } else {
        return Replacement;
    }
    std::size_t at = i;
    for (int k = 0; k < following; ++k, ++at) {
        if (at >= text.size() || (byte(at) & 0xC0) != 0x80)
            return Replacement;
        c = c << 6 | (byte(at) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return Replacement;
    i = at;
    return c;
}

std::u16string Utf16FromUtf8(std::string_view text)
{
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = NextCharacter(text, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (c >> 10));
            c = 0xDC00 + (c & 0x3FF);
        }
        units += static_cast<char16_t>(c);
    }
    return units;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// A surrogate without its other half is U+FFFD.
std::string Utf8FromUtf16(std::u16string_view units)
{
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (IsHighSurrogate(c) && i + 1 < units.size() && IsLowSurrogate(units[i + 1]))
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (IsHighSurrogate(c) || IsLowSurrogate(c))
            c = Replacement;
        AppendUtf8(text, c);
    }
    return text;
}

std::u16string UnitsOfUtf16Le(std::string_view bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return units;
}

std::string Utf16LeOfUnits(std::u16string_view units)
{
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// How a file keeps its text, as Windows tells: after a byte order mark as UTF-16 LE or UTF-8,
// and without one in the ANSI code page. That code page is the one the caller's texts come in,
// natively UTF-8 (forms/x11/text.cpp), as the Windows build's manifest asks of Windows too: so
// such a file is taken byte for byte, and bytes of an older code page stay as they stand.
struct Layout {
    std::string_view mark;
    bool utf16 = false;
    std::string_view body;  // after the mark: the text, and for UTF-16 perhaps an odd last byte
};

Layout LayoutOf(std::string_view file)
{
    for (const std::string_view mark : {std::string_view("\xFF\xFE"), std::string_view("\xEF\xBB\xBF")})
        if (file.substr(0, mark.size()) == mark)
            return {mark, mark.size() == 2, file.substr(mark.size())};
    return {{}, false, file};
}

bool HasLineBreak(std::optional<std::string_view> text)
{
    return text && text->find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

std::optional<std::string> ProfileValue(std::string_view file, std::string_view section, std::string_view key)
{
    const Layout layout = LayoutOf(file);
    if (!layout.utf16) {
        const std::optional<std::string_view> value = ValueIn(layout.body, section, key);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }
    const std::u16string units = UnitsOfUtf16Le(layout.body);
    const std::optional<std::u16string_view> value =
        ValueIn<char16_t>(units, Utf16FromUtf8(section), Utf16FromUtf8(key));
    return value ? std::optional<std::string>(Utf8FromUtf16(*value)) : std::nullopt;
}

bool BreaksLines(const ProfileWrite& write)
{
    return HasLineBreak(write.section) || HasLineBreak(write.key) || HasLineBreak(write.value);
}

std::string ProfileWritten(std::string_view file, const ProfileWrite& write)
{
    const Layout layout = LayoutOf(file);
    std::string result(layout.mark);
    if (!layout.utf16) {
        result += Written<char>(layout.body, {write.section, write.key, write.value});
        return result;
    }
    const std::u16string section = Utf16FromUtf8(write.section);
    const std::u16string key = Utf16FromUtf8(write.key.value_or(""));
    const std::u16string value = Utf16FromUtf8(write.value.value_or(""));
    Write<char16_t> units{section, std::nullopt, std::nullopt};
    if (write.key)
        units.key = key;
    if (write.value)
        units.value = value;
    result += Utf16LeOfUnits(Written<char16_t>(UnitsOfUtf16Le(layout.body), units));
    // A last byte that makes no whole unit stays last, so that a write loses nothing.
    if (layout.body.size() % 2 != 0)
        result += layout.body.back();
    return result;
}

} // namespace forms
