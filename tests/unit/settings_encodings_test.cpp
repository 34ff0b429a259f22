#include "app/settings/commands.h"
#include "temp_folder.h"

#include "tests/utf16_le.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Settings files in every encoding that Windows' profile functions take, read and written through
// the program's own ReadIni and WriteIni: in Wine the system's functions answer, natively ours.
namespace {

using namespace Commands;

const std::wstring Section = L"Tarvell's Glimmerkin";

using testcases::Utf16Le;

struct EncodingCase {
    const char* what;
    std::optional<std::string> file;  // no file at all when empty
    std::wstring top, left;            // as read before the write; empty for none
    std::string after;                 // once Top=300 and then Left=4 are written
    // Where Wine's differs: it writes the whole file anew from what it read, every line ending in
    // CRLF and bytes that are no text in the code page (UTF-8, from the manifest) as U+FFFD;
    // ours changes only the lines it must.
    std::optional<std::string> afterInWine = std::nullopt;
};

TEST(SettingsFile, KeepsEachEncodingAsWindowsDoes)
{
    const EncodingCase cases[] = {
        {"UTF-16 LE with CRLF line ends",
         Utf16Le(u"; Gr\u00F6\u00DFe \U0001F600\r\n[Tarvell's Glimmerkin]\r\nTop=1500\r\nLeft=3000\r\n"), L"1500",
         L"3000", Utf16Le(u"; Gr\u00F6\u00DFe \U0001F600\r\n[Tarvell's Glimmerkin]\r\nTop=300\r\nLeft=4\r\n")},
        {"UTF-16 LE with LF line ends", Utf16Le(u"; Gr\u00F6\u00DFe\n[Tarvell's Glimmerkin]\nTop=1500\nLeft=3000\n"),
         L"1500", L"3000", Utf16Le(u"; Gr\u00F6\u00DFe\n[Tarvell's Glimmerkin]\nTop=300\nLeft=4\n"),
         Utf16Le(u"; Gr\u00F6\u00DFe\r\n[Tarvell's Glimmerkin]\r\nTop=300\r\nLeft=4\r\n")},
        {"UTF-16 LE, blanks and quotes around a value",
         Utf16Le(u"[Tarvell's Glimmerkin]\r\n  top =  \"1500\"  \r\nLEFT='3000'\r\n"), L"1500", L"3000",
         Utf16Le(u"[Tarvell's Glimmerkin]\r\ntop=300\r\nLEFT=4\r\n")},
        {"UTF-16 LE without our section", Utf16Le(u"[Other]\r\nTop=1\r\n"), L"", L"",
         Utf16Le(u"[Other]\r\nTop=1\r\n[Tarvell's Glimmerkin]\r\nTop=300\r\nLeft=4\r\n")},
        {"UTF-16 LE without our section, LF line ends", Utf16Le(u"[Other]\nTop=1\n"), L"", L"",
         Utf16Le(u"[Other]\nTop=1\n[Tarvell's Glimmerkin]\nTop=300\nLeft=4\n"),
         Utf16Le(u"[Other]\r\nTop=1\r\n[Tarvell's Glimmerkin]\r\nTop=300\r\nLeft=4\r\n")},
        {"UTF-16 LE without the key Top", Utf16Le(u"[Tarvell's Glimmerkin]\r\nLeft=3000\r\n[Other]\r\nx=1\r\n"), L"",
         L"3000", Utf16Le(u"[Tarvell's Glimmerkin]\r\nLeft=4\r\nTop=300\r\n[Other]\r\nx=1\r\n")},
        {"UTF-16 LE, only the mark", Utf16Le(u""), L"", L"",
         Utf16Le(u"[Tarvell's Glimmerkin]\r\nTop=300\r\nLeft=4\r\n")},
        {"UTF-8 with a mark", "\xEF\xBB\xBF; Gr\xC3\xB6\xC3\x9F" "e\r\n[Tarvell's Glimmerkin]\r\nTop=1500\r\nLeft=3000\r\n",
         L"1500", L"3000", "\xEF\xBB\xBF; Gr\xC3\xB6\xC3\x9F" "e\r\n[Tarvell's Glimmerkin]\r\nTop=300\r\nLeft=4\r\n"},
        {"UTF-8 without a mark", "; Gr\xC3\xB6\xC3\x9F" "e\r\n[Tarvell's Glimmerkin]\r\nTop=1500\r\nLeft=3000\r\n", L"1500",
         L"3000", "; Gr\xC3\xB6\xC3\x9F" "e\r\n[Tarvell's Glimmerkin]\r\nTop=300\r\nLeft=4\r\n"},
        {"bytes of an older ANSI code page", "; Gr\xF6\xDF" "e\r\n[Tarvell's Glimmerkin]\r\nTop=1500\r\nLeft=3000\r\n",
         L"1500", L"3000", "; Gr\xF6\xDF" "e\r\n[Tarvell's Glimmerkin]\r\nTop=300\r\nLeft=4\r\n",
         "; Gr\xEF\xBF\xBD\xEF\xBF\xBD" "e\r\n[Tarvell's Glimmerkin]\r\nTop=300\r\nLeft=4\r\n"},
        {"ANSI without our section", "[Other]\r\nTop=1\r\n", L"", L"",
         "[Other]\r\nTop=1\r\n[Tarvell's Glimmerkin]\r\nTop=300\r\nLeft=4\r\n"},
        {"ANSI without the key Left", "[Tarvell's Glimmerkin]\r\nTop=1500\r\n[Other]\r\nx=1\r\n", L"1500", L"",
         "[Tarvell's Glimmerkin]\r\nTop=300\r\nLeft=4\r\n[Other]\r\nx=1\r\n"},
        {"no file: a new one as ANSI", std::nullopt, L"", L"", "[Tarvell's Glimmerkin]\r\nTop=300\r\nLeft=4\r\n"},
    };
    for (const EncodingCase& c : cases) {
        TempFolder folder;
        const std::wstring file = folder.File(L"Glimmerkin.ini");
        if (c.file)
            WriteFileBytes(file, *c.file);
        EXPECT_EQ(ReadIni(Section, L"Top", file, L""), c.top) << c.what;
        EXPECT_EQ(ReadIni(Section, L"Left", file, L""), c.left) << c.what;
        WriteIni(Section, L"Top", L"300", file);
        WriteIni(Section, L"Left", L"4", file);
#ifdef _WIN32
        const std::string& after = c.afterInWine ? *c.afterInWine : c.after;
#else
        const std::string& after = c.after;
#endif
        EXPECT_EQ(ReadFileBytes(file), after) << c.what;
        EXPECT_EQ(ReadIni(Section, L"Top", file, L""), L"300") << c.what;
        EXPECT_EQ(ReadIni(Section, L"Left", file, L""), L"4") << c.what;
    }
}

} // namespace
