#include "forms/profile.h"

#include <algorithm>
#include <cstddef>
#include <vector>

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

// CR, LF and CRLF all end a line. A UTF-8 byte order mark is skipped, as Windows does.
std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t begin = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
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

bool HasLineBreak(std::optional<std::string_view> text)
{
    return text && text->find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

std::optional<std::string> ProfileValue(std::string_view file, std::string_view section, std::string_view key)
{
    const std::vector<Line> lines = SplitLines(file);
    const Place place = Find(lines, Trim(section), Trim(key));
    // A key line without "=" gives the default, as with Windows.
    if (!place.keyFound || !lines[place.key].hasValue)
        return std::nullopt;
    std::string_view value = lines[place.key].value;
    // One pair of matching quotes around the value is not part of it.
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool BreaksLines(const ProfileWrite& write)
{
    return HasLineBreak(write.section) || HasLineBreak(write.key) || HasLineBreak(write.value);
}

std::string ProfileWritten(std::string_view text, const ProfileWrite& write)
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

} // namespace forms
