#include "forms/profile.h"

#include "tests/utf16_le.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// What the settings file table of the unit tests cannot reach through the program's own names
// and numbers: texts beyond ASCII in a UTF-16 file, and units no conversion would keep.
namespace {

using testcases::Utf16Le;

TEST(ProfileValue, ComesFromAUtf16FileAsUtf8)
{
    const struct {
        const char* what;
        std::u16string file;
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        {"letters beyond ASCII", u"[s]\r\nk=Gr\u00F6\u00DFe \U0001F600\r\n", "s", "k", "Gr\xC3\xB6\xC3\x9F" "e \xF0\x9F\x98\x80"},
        {"names beyond ASCII, ASCII letters in any case", u"[Gr\u00F6\u00DFe]\r\nBreite=1\r\n", "GR\xC3\xB6\xC3\x9F" "E",
         "breite", "1"},
        {"a surrogate without its other half", u"[s]\r\nk=a\xD800z\r\n", "s", "k", "a\xEF\xBF\xBDz"},
        {"CR line ends", u"[s]\rj=1\rk=2\r", "s", "k", "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::ProfileValue(Utf16Le(c.file), c.section, c.key), c.expected) << c.what;
}

TEST(ProfileWritten, KeepsAUtf16FileUnitForUnit)
{
    const struct {
        const char* what;
        std::string file;
        forms::ProfileWrite write;
        std::string expected;
    } cases[] = {
        {"a value beyond ASCII", Utf16Le(u"[s]\r\nk=1\r\n"), {"s", "k", "\xC3\xA4 \xF0\x9F\x98\x80"},
         Utf16Le(u"[s]\r\nk=\u00E4 \U0001F600\r\n")},
        {"a value that is no UTF-8", Utf16Le(u"[s]\r\nk=1\r\n"), {"s", "k", "a\xFFz"}, Utf16Le(u"[s]\r\nk=a\uFFFDz\r\n")},
        {"lone surrogates elsewhere stay", Utf16Le(u"; \xDC00\xD800\r\n[s]\r\nk=1\r\n"), {"s", "k", "2"},
         Utf16Le(u"; \xDC00\xD800\r\n[s]\r\nk=2\r\n")},
        {"an odd last byte stays last", Utf16Le(u"[s]\r\nk=1\r\n") + "\x41", {"s", "j", "2"},
         Utf16Le(u"[s]\r\nk=1\r\nj=2\r\n") + "\x41"},
        {"a key deleted", Utf16Le(u"[s]\r\nk=1\r\nj=2\r\n"), {"s", "K", std::nullopt}, Utf16Le(u"[s]\r\nj=2\r\n")},
        {"a section deleted", Utf16Le(u"[t]\r\nx=1\r\n[s]\r\nk=1\r\n"), {"S", std::nullopt, std::nullopt},
         Utf16Le(u"[t]\r\nx=1\r\n")},
        {"CR line ends", Utf16Le(u"[s]\rk=1"), {"t", "n", "3"}, Utf16Le(u"[s]\rk=1\r[t]\rn=3\r")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::ProfileWritten(c.file, c.write), c.expected) << c.what;
}

} // namespace
