#include "forms/profile.h"

#include "forms/utf8.h"

#include <algorithm>
#include <cstddef>
#include <vector>

// The rules work on bytes. A UTF-16 file is turned into generalised UTF-8 (WTF-8), which keeps
// even a surrogate without its other half, and back, so that what a write does not touch keeps
// every unit; its ASCII, which is all the rules look at, is the same bytes in either.
namespace forms {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

struct Line {
    enum Kind { Blank, Section, Key };
    std::size_t begin = 0;    // where the line starts in the file
    std::size_t textEnd = 0;  // where its line end starts
    std::size_t end = 0;      // after its line end
    Kind kind = Blank;
    std::string_view name;    // the section's or the key's, trimmed
    bool hasValue = false;    // a key line without "=" names a key but gives it no value
    std::string_view value;   // trimmed, quotes kept
};

Line Parse(std::string_view text, std::size_t begin, std::size_t textEnd, std::size_t end)
{
    Line line;
    line.begin = begin;
    line.textEnd = textEnd;
    line.end = end;
    const std::string_view content = Trim(text.substr(begin, textEnd - begin));
    if (content.empty())
        return line;
    // Like Windows, the name runs to the last "]"; a "[" without one starts an ordinary line.
    const std::size_t close = content.rfind(']');
    if (content.front() == '[' && close != std::string_view::npos) {
        line.kind = Line::Section;
        line.name = Trim(content.substr(1, close - 1));
        return line;
    }
    line.kind = Line::Key;
    const std::size_t equals = content.find('=');
    line.name = Trim(content.substr(0, equals));
    if (equals != std::string_view::npos) {
        line.hasValue = true;
        line.value = Trim(content.substr(equals + 1));
    }
    return line;
}

// CR, LF and CRLF all end a line.
std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t textEnd = std::min(text.find_first_of("\r\n", begin), text.size());
        std::size_t end = textEnd;
        if (end < text.size())
            end += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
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

Place Find(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Place place;
    std::size_t i = 0;
    while (i < lines.size() && !(lines[i].kind == Line::Section && SameName(lines[i].name, section)))
        ++i;
    if (i == lines.size())
        return place;
    place.sectionFound = true;
    place.section = i;
    place.lastFilled = i;
    for (++i; i < lines.size() && lines[i].kind != Line::Section; ++i) {
        if (lines[i].kind == Line::Blank)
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

std::optional<std::string_view> ValueIn(std::string_view text, std::string_view section, std::string_view key)
{
    const std::vector<Line> lines = SplitLines(text);
    const Place place = Find(lines, Trim(section), Trim(key));
    // A key line without "=" gives the default, as with Windows.
    if (!place.keyFound || !lines[place.key].hasValue)
        return std::nullopt;
    std::string_view value = lines[place.key].value;
    // One pair of matching quotes around the value is not part of it.
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string Written(std::string_view text, const ProfileWrite& write)
{
    const std::string_view section = Trim(write.section);
    const std::string_view key = write.key ? Trim(*write.key) : std::string_view();
    const std::vector<Line> lines = SplitLines(text);
    const Place place = Find(lines, section, key);
    // Lines we add end the way the file's lines do.
    std::string_view lineEnd = "\r\n";
    if (!lines.empty() && lines.front().end > lines.front().textEnd)
        lineEnd = text.substr(lines.front().textEnd, lines.front().end - lines.front().textEnd);

    std::string result(text);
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
        const Line& line = lines[place.key];
        result.replace(line.begin, line.textEnd - line.begin, std::string(line.name) + "=" + std::string(*write.value));
    } else if (place.sectionFound) {
        // At the end of its section, before any blank lines that part it from the next.
        const Line& after = lines[place.lastFilled];
        std::string added = after.end == after.textEnd ? std::string(lineEnd) : std::string();
        added.append(key).append("=").append(*write.value).append(lineEnd);
        result.insert(after.end, added);
    } else {
        if (!lines.empty() && lines.back().end == lines.back().textEnd)
            result.append(lineEnd);
        result.append("[").append(section).append("]").append(lineEnd);
        result.append(key).append("=").append(*write.value).append(lineEnd);
    }
    return result;
}

constexpr char32_t Replacement = 0xFFFD;

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// One character from text[i], i moved past it. A byte that starts no whole, shortest sequence
// is U+FFFD alone; surrogates, which UTF-8 has not, are taken only where asked for.
char32_t NextCharacter(std::string_view text, std::size_t& i, bool surrogates)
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
    if (c < least || c > 0x10FFFF || (!surrogates && IsSurrogate(c)))
        return Replacement;
    i = at;
    return c;
}

// A surrogate pair is one character; a surrogate alone stays one of its own.
std::string Wtf8OfUtf16Le(std::string_view bytes)
{
    const auto unit = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    };
    const std::size_t units = bytes.size() / 2;
    std::string text;
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(++i) - 0xDC00);
        AppendUtf8(text, c);
    }
    return text;
}

// What is no WTF-8, from the caller's texts, is U+FFFD.
std::string Utf16LeOfWtf8(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    const auto add = [&](char32_t unit) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    };
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextCharacter(text, i, true);
        if (c >= 0x10000) {
            add(0xD800 + ((c - 0x10000) >> 10));
            add(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            add(c);
        }
    }
    return bytes;
}

// An answer from a UTF-16 file: a surrogate alone is U+FFFD.
std::string Utf8OfWtf8(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextCharacter(text, i, true);
        AppendUtf8(out, IsSurrogate(c) ? Replacement : c);
    }
    return out;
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
    const std::string text = Wtf8OfUtf16Le(layout.body);
    const std::optional<std::string_view> value = ValueIn(text, section, key);
    return value ? std::optional<std::string>(Utf8OfWtf8(*value)) : std::nullopt;
}

bool BreaksLines(const ProfileWrite& write)
{
    return HasLineBreak(write.section) || HasLineBreak(write.key) || HasLineBreak(write.value);
}

std::string ProfileWritten(std::string_view file, const ProfileWrite& write)
{
    const Layout layout = LayoutOf(file);
    std::string result(layout.mark);
    if (!layout.utf16)
        return result + Written(layout.body, write);
    result += Utf16LeOfWtf8(Written(Wtf8OfUtf16Le(layout.body), write));
    // A last byte that makes no whole unit stays last, so that a write loses nothing.
    if (layout.body.size() % 2 != 0)
        result += layout.body.back();
    return result;
}

} // namespace forms
