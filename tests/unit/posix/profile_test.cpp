/*
 * Runs GetPrivateProfileStringA, WritePrivateProfileStringA and GetLongPathNameA on real files in
 * fresh temporary folders and compares answers, buffers and file bytes exactly. Tables of cases
 * cover parsing and editing; separate tests cover what the file system adds, such as modes, links,
 * a size limit and refused writes. Ini gives a test its folder and later reports the file's
 * contents and the folder's names, so a stray temporary file fails the test as surely as a wrong
 * byte. Umask and FileSizeLimit change settings of the whole process and put them back when their
 * scope ends, so their place among the other locals matters.
 */
#include "temp_folder.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The settings file functions against what Windows (here Wine, where it agrees with Windows'
// documentation) does with the same files, and the two faults of Windows' that ours mends.
namespace {

// The folder helpers speak wide strings while the calls under test and the POSIX calls take narrow
// ones; std::filesystem::path does the conversion to the platform's narrow encoding.
std::string Narrow(const std::wstring& path)
{
    return std::filesystem::path(path).string();
}

// A fresh folder for the settings file, which may or may not be there.
struct Ini {
    // The order of these members matters: wide is built from folder and path from wide, and
    // members are initialised in the order they are declared.
    TempFolder folder;
    std::wstring wide = folder.File(L"Glimmerkin.ini");
    std::string path = Narrow(wide);

    // No value means no file, while an empty string makes a file of zero bytes; the tests treat
    // these as different starting points.
    explicit Ini(const std::optional<std::string>& contents = std::nullopt)
    {
        if (contents)
            WriteFileBytes(wide, *contents);
    }
    // Tells a file that is absent (no value) from one that is empty (an empty string), so a test
    // can check that a call made no file at all.
    std::optional<std::string> Contents() const
    {
        return FileExists(wide) ? std::optional<std::string>(ReadFileBytes(wide)) : std::nullopt;
    }
    // What the folder holds: a temporary file left behind shows here.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder.Path())))
            names.push_back(entry.path().filename().string());
        // A directory iterator promises no order, so the names are sorted to compare with a fixed
        // list. The order is by character code: capitals come first, and "Glimmerkin.ini" stands
        // before "elsewhere.ini".
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The expected listing after a write that has cleaned up: the settings file and nothing beside it.
const std::vector<std::string> JustTheIni{"Glimmerkin.ini"};

struct ReadCase {
    const char* what;
    std::optional<std::string> file;  // no file at all when empty
    const char* section;
    const char* key;
    const char* fallback;
    std::string expected;  // as copied; the answer is its length
    // The size told to the function, terminator included. It stands last with a default so that a
    // case names it just when it is about cutting: with 4, "abcd" comes back as "abc" and a length
    // of 3.
    DWORD size = 64;
};

TEST(GetPrivateProfileStringA, ReadsAsWindowsDoes)
{
    // The file is written as raw bytes, so line ends, blanks and the byte order mark reach the
    // parser as spelled here. Matching stops at the first hit: with "[s]", "k", "k=1" the bare "k"
    // is the line found, and having no "=" it yields the default rather than going on to "k=1".
    // Quotes are taken off before the value is cut: "abcdef" in quotes with size 4 gives abc,
    // where cutting first would leave the opening quote and ab. A null section or key gives an
    // empty answer, not the default.
    const ReadCase cases[] = {
        {"names in another case", "[SeCtIoN]\r\nKeY=v\r\n", "section", "KEY", "d", "v"},
        {"UTF-8 names compare byte for byte, ASCII letters in any case", "[Größe]\r\nBreite=1\r\n", "GRößE",
         "BREITE", "d", "1"},
        {"letters beyond ASCII keep their case", "[s]\r\nÄ=1\r\n", "s", "ä", "d", "d"},
        {"blanks around names and value", "  [ s x ]  \r\n \t k y \t=\t v  w \t\r\n", "s x", "k y", "d", "v  w"},
        {"blanks around the names asked for", "[s]\r\nk=1\r\n", " s\t", "\tk ", "d", "1"},
        {"double quotes", "[s]\r\nk=\"  v w  \"\r\n", "s", "k", "d", "  v w  "},
        {"single quotes", "[s]\r\nk='v'\r\n", "s", "k", "d", "v"},
        {"quotes within blanks", "[s]\r\nk=  \"v\"\t\r\n", "s", "k", "d", "v"},
        {"quotes that do not match stay", "[s]\r\nk=\"v'\r\n", "s", "k", "d", "\"v'"},
        {"a quote alone stays", "[s]\r\nk=\"\r\n", "s", "k", "d", "\""},
        {"a pair of quotes is an empty value", "[s]\r\nk=\"\"\r\n", "s", "k", "d", ""},
        {"only the outer pair goes", "[s]\r\nk=\"a\"b\"\r\n", "s", "k", "d", "a\"b"},
        {"text after the closing quote keeps both", "[s]\r\nk=\"a\" x\r\n", "s", "k", "d", "\"a\" x"},
        {"the first key wins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "d", "1"},
        {"the first section wins, even without the key", "[s]\r\nk=1\r\n[S]\r\nj=2\r\n", "s", "j", "d", "d"},
        {"a key of the next section is not the section's", "[s]\r\nj=1\r\n[t]\r\nk=2\r\n", "s", "k", "d", "d"},
        {"LF line ends", "[s]\nj=1\nk=2\n", "s", "k", "d", "2"},
        {"CR line ends", "[s]\rj=1\rk=2\r", "s", "k", "d", "2"},
        {"mixed line ends", "[s]\r\nj=1\nk=2\rl=3\n\rm=4", "s", "m", "d", "4"},
        {"a last line without line end", "[s]\r\nk=2", "s", "k", "d", "2"},
        {"text after ] ignored", "[s] ; note\r\nk=2\r\n", "s", "k", "d", "2"},
        {"a section name runs to the last ]", "[a]b]\r\nk=2\r\n", "a]b", "k", "d", "2"},
        {"...so the first ] does not end it", "[a]b]\r\nk=2\r\n", "a", "k", "d", "d"},
        {"[ without ] is no section", "[t]\r\n[s\r\nk=2\r\n", "t", "k", "d", "2"},
        {"lines before the first section are in none", "k=1\r\n[s]\r\n", "s", "k", "d", "d"},
        {"no such section", "[s]\r\nk=1\r\n", "t", "k", "d", "d"},
        {"no such key", "[s]\r\nk=1\r\n", "s", "j", "d", "d"},
        {"no file", std::nullopt, "s", "k", "dflt", "dflt"},
        {"an empty file", "", "s", "k", "dflt", "dflt"},
        {"a null default is empty", "[s]\r\n", "s", "k", nullptr, ""},
        {"trailing spaces of the default go", std::nullopt, "s", "k", "  d e  ", "  d e"},
        {"a trailing tab of the default stays", std::nullopt, "s", "k", "d\t ", "d\t"},
        {"an empty value is no default", "[s]\r\nk=\r\n", "s", "k", "d", ""},
        {"a key line without = gives the default", "[s]\r\nk\r\n", "s", "k", "d", "d"},
        {"...and hides a later line of its key", "[s]\r\nk\r\nk=1\r\n", "s", "k", "d", "d"},
        {"the value runs past a second =", "[s]\r\nk=a=b\r\n", "s", "k", "d", "a=b"},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "d", "1"},
        {"a value that fits exactly", "[s]\r\nk=abc\r\n", "s", "k", "d", "abc", 4},
        {"a value one too long", "[s]\r\nk=abcd\r\n", "s", "k", "d", "abc", 4},
        {"a value much too long", "[s]\r\nk=abcdefgh\r\n", "s", "k", "d", "abc", 4},
        {"quotes go before cutting", "[s]\r\nk=\"abcdef\"\r\n", "s", "k", "d", "abc", 4},
        {"a default too long", std::nullopt, "s", "k", "defgh", "def", 4},
        {"a buffer of 1 holds the end only", "[s]\r\nk=abc\r\n", "s", "k", "d", "", 1},
        {"a null section reads nothing", "[s]\r\nk=1\r\n", nullptr, "k", "d", ""},
        {"a null key reads nothing", "[s]\r\nk=1\r\n", "s", nullptr, "d", ""},
    };
    for (const ReadCase& c : cases) {
        const Ini ini(c.file);
        // Eight guard bytes follow the size the function is told of. The '#' filling makes both a
        // missing terminator and a write past the end show up.
        std::string buffer(c.size + 8, '#');
        // The answer counts the characters copied without the terminator, so for a cut value it is
        // size - 1 and not the length of the whole value.
        const DWORD n = GetPrivateProfileStringA(c.section, c.key, c.fallback, buffer.data(), c.size, ini.path.c_str());
        EXPECT_EQ(n, c.expected.size()) << c.what;
        EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected) << c.what;
        // The terminator must be there even for an empty answer; with a size of 1 it is the one
        // byte written.
        EXPECT_EQ(buffer[c.expected.size()], '\0') << c.what;
        EXPECT_EQ(buffer.substr(c.size), std::string(8, '#')) << c.what << ": written past the buffer";
    }
}

// With size 0 there is no room even for a terminator, so the answer is 0 and the buffer keeps its
// bytes, whether the key is found ("k") or the default would be used ("x").
TEST(GetPrivateProfileStringA, ABufferOfNothingIsLeftAlone)
{
    const Ini ini("[s]\r\nk=abc\r\n");
    std::string buffer(4, '#');
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "d", buffer.data(), 0, ini.path.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileStringA("s", "x", "d", buffer.data(), 0, ini.path.c_str()), 0u);
    EXPECT_EQ(buffer, "####");
}

TEST(GetPrivateProfileStringA, A3000CharacterValueThroughThe2048BufferGives2047)
{
    // 3000 characters do not fit in 2048 bytes: 2047 of them are copied and the last byte, at
    // index 2047, holds the terminator. The names are asked for in capitals, so the match is also
    // made across case.
    const Ini ini("[Tarvell's Glimmerkin]\r\nTop=" + std::string(3000, '7') + "\r\n");
    std::string buffer(2048 + 8, '#');
    EXPECT_EQ(GetPrivateProfileStringA("TARVELL'S GLIMMERKIN", "TOP", "", buffer.data(), 2048, ini.path.c_str()),
              2047u);
    EXPECT_EQ(buffer.substr(0, 2047), std::string(2047, '7'));
    EXPECT_EQ(buffer[2047], '\0');
    EXPECT_EQ(buffer.substr(2048), std::string(8, '#'));
}

// One edit: the file before, the call's arguments, its answer, and the exact bytes expected after.
// No value in after means that no file may exist once the call returns.
struct WriteCase {
    const char* what;
    std::optional<std::string> before;  // no file at all when empty
    const char* section;
    const char* key;
    const char* value;
    BOOL result;
    std::optional<std::string> after;
};

const std::string Plain = "[s]\r\nk=1\r\n";

TEST(WritePrivateProfileStringA, ChangesOnlyWhatItMust)
{
    // A replaced line is rebuilt from the name as the file spells it: asking for "top" turns "
    // TOP =  old  " into "TOP=new", dropping the blanks but keeping that line's own end. A new key
    // goes after the section's last line that is not blank, comments included, so the blank lines
    // before the next header stay there. A last line without an end gets one before anything is
    // added below it. Deleting a section takes everything up to the next header, blank lines too.
    // A refused call leaves the bytes alone and makes no file.
    const WriteCase cases[] = {
        {"a new file", std::nullopt, "Tarvell's Glimmerkin", "Top", "345", TRUE,
         "[Tarvell's Glimmerkin]\r\nTop=345\r\n"},
        {"a value replaced, every other byte kept",
         "; mine\r\n\r\n[Other]\nTop=1\n[S]\r\n  TOP =  old  \r\nLeft=2\r\n\r\n[T]\rTop=3\r", "s", "top", "new", TRUE,
         "; mine\r\n\r\n[Other]\nTop=1\n[S]\r\nTOP=new\r\nLeft=2\r\n\r\n[T]\rTop=3\r"},
        {"the replaced line keeps its line end", "[s]\nk=1\nj=2", "s", "k", "22", TRUE, "[s]\nk=22\nj=2"},
        {"a last line stays without line end", "[s]\r\nk=1", "s", "k", "2", TRUE, "[s]\r\nk=2"},
        {"the first of two keys", "[s]\r\nk=1\r\nk=5\r\n", "s", "k", "2", TRUE, "[s]\r\nk=2\r\nk=5\r\n"},
        {"the first of two sections", "[s]\r\nk=1\r\n[s]\r\nj=2\r\n", "s", "j", "3", TRUE,
         "[s]\r\nk=1\r\nj=3\r\n[s]\r\nj=2\r\n"},
        {"a key line without =", "[s]\r\nk\r\nk=1\r\n", "s", "k", "2", TRUE, "[s]\r\nk=2\r\nk=1\r\n"},
        {"names asked for with blanks", Plain, " s\t", " k ", "2", TRUE, "[s]\r\nk=2\r\n"},
        {"keys before the first section are not the section's", "k=0\r\n[s]\r\nk=1\r\n", "s", "k", "2", TRUE,
         "k=0\r\n[s]\r\nk=2\r\n"},
        {"the value as given", Plain, "s", "k", "", TRUE, "[s]\r\nk=\r\n"},
        {"a new key after the section's last line, before its blank lines",
         "[s]\r\nk=1\r\n;c\r\n\r\n[t]\r\nj=2\r\n", "s", "n", "3", TRUE,
         "[s]\r\nk=1\r\n;c\r\nn=3\r\n\r\n[t]\r\nj=2\r\n"},
        {"a new key in a section without any", "[s]\r\n\r\n[t]\r\n", "S", " n ", "3", TRUE,
         "[s]\r\nn=3\r\n\r\n[t]\r\n"},
        {"a new key after a last line without line end", "[s]\r\nk=1", "s", "n", "3", TRUE, "[s]\r\nk=1\r\nn=3\r\n"},
        {"a new section at the end, with no blank line", Plain, "t", "n", "3", TRUE, "[s]\r\nk=1\r\n[t]\r\nn=3\r\n"},
        {"a new section after a last line without line end", "[s]\r\nk=1", " t ", "n", "3", TRUE,
         "[s]\r\nk=1\r\n[t]\r\nn=3\r\n"},
        {"a new section after blank lines", "[s]\r\nk=1\r\n\r\n", "t", "n", "3", TRUE,
         "[s]\r\nk=1\r\n\r\n[t]\r\nn=3\r\n"},
        {"a new section in an empty file", "", "t", "n", "3", TRUE, "[t]\r\nn=3\r\n"},
        {"added lines end as the file's do", "[s]\nk=1\n", "s", "n", "3", TRUE, "[s]\nk=1\nn=3\n"},
        {"...in a new section too", "[s]\rk=1", "t", "n", "3", TRUE, "[s]\rk=1\r[t]\rn=3\r"},
        {"a null value deletes the first such key", "[s]\r\nk=1\r\nj=2\r\nk=5\r\n", "s", "K", nullptr, TRUE,
         "[s]\r\nj=2\r\nk=5\r\n"},
        {"deleting a key that is not there", Plain, "s", "j", nullptr, TRUE, Plain},
        {"deleting in a file that is not there makes none", std::nullopt, "s", "k", nullptr, TRUE, std::nullopt},
        {"a null key deletes the section", "; c\r\n[s]\r\nk=1\r\n\r\n[t]\r\nx=1\r\n", "S", nullptr, nullptr, TRUE,
         "; c\r\n[t]\r\nx=1\r\n"},
        {"...the last one too", "[t]\r\nx=1\r\n[s]\r\nk=1", "s", nullptr, nullptr, TRUE, "[t]\r\nx=1\r\n"},
        // Windows would write these as extra lines.
        {"LF in a value", Plain, "s", "k", "a\nb=c", FALSE, Plain},
        {"CR in a value", Plain, "s", "k", "a\rb", FALSE, Plain},
        {"CRLF in a key", Plain, "s", "k\r\nx", "2", FALSE, Plain},
        {"LF in a section", Plain, "s\n[t]", "k", "2", FALSE, Plain},
        {"a line break in a new file", std::nullopt, "s", "k", "a\nb", FALSE, std::nullopt},
        {"a null section", Plain, nullptr, "k", "2", FALSE, Plain},
    };
    for (const WriteCase& c : cases) {
        const Ini ini(c.before);
        EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, ini.path.c_str()), c.result) << c.what;
        // Comparing the optionals checks existence and contents at once: no file equals no value,
        // and an empty file does not.
        EXPECT_EQ(ini.Contents(), c.after) << c.what;
        // The folder must hold the settings file alone, or nothing when none is expected, so
        // leftovers are caught after refused calls as well.
        EXPECT_EQ(ini.Names(), c.after ? JustTheIni : std::vector<std::string>()) << c.what;
    }
}

// Four writes build one file, each working on what the one before left. The last asks in capitals,
// yet finds the existing section and key and changes 345 to -90 without altering how they are
// spelled. The quotes around "quoted" are stored as given and come off on reading, so that value
// reads back as 6 characters.
TEST(WritePrivateProfileStringA, WhatIsWrittenIsReadBack)
{
    const Ini ini;
    const char* const file = ini.path.c_str();
    ASSERT_TRUE(WritePrivateProfileStringA("Tarvell's Glimmerkin", "Top", "345", file));
    ASSERT_TRUE(WritePrivateProfileStringA("Tarvell's Glimmerkin", "Left", "675", file));
    ASSERT_TRUE(WritePrivateProfileStringA("Other", "Top", "\"quoted\"", file));
    ASSERT_TRUE(WritePrivateProfileStringA("TARVELL'S GLIMMERKIN", "TOP", "-90", file));
    EXPECT_EQ(ini.Contents(), "[Tarvell's Glimmerkin]\r\nTop=-90\r\nLeft=675\r\n[Other]\r\nTop=\"quoted\"\r\n");
    char buffer[16];
    const struct {
        const char* section;
        const char* key;
        std::string expected;
    } reads[] = {
        {"Tarvell's Glimmerkin", "Top", "-90"}, {"tarvell's glimmerkin", "left", "675"}, {"other", "top", "quoted"}};
    for (const auto& r : reads) {
        EXPECT_EQ(GetPrivateProfileStringA(r.section, r.key, "", buffer, sizeof buffer, file), r.expected.size());
        EXPECT_EQ(std::string(buffer), r.expected) << r.section << "/" << r.key;
    }
}

// Gives the permission bits along with the set-id and sticky bits, leaving out the file type. It
// uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns one; should stat fail, the zeroed struct makes the answer 0.
mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    EXPECT_TRUE(S_ISREG(status.st_mode)) << path;
    return status.st_mode & 07777;
}

// Sets the umask for one scope.
class Umask {
public:
    // umask() sets the new mask and returns the old one in a single call, which is why saving and
    // setting are one step.
    explicit Umask(mode_t mask) : saved_(umask(mask)) {}
    ~Umask() { umask(saved_); }
    // A copy would put the old mask back a second time, perhaps in the middle of another scope.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

TEST(WritePrivateProfileStringA, TheNewFileKeepsTheOldOnesMode)
{
    // A umask that would take bits away: the old mode comes back all the same.
    const Umask mask(077);
    // Apart from 0600, these modes hold bits that a umask of 077 removes: a file newly created as
    // 0640 would come out as 0600. Keeping the mode therefore takes more than passing it at
    // creation.
    for (const mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0600}, mode_t{0755}}) {
        const Ini ini(Plain);
        // chmod is not subject to the umask, so the file starts with exactly this mode although it
        // was created under 077.
        ASSERT_EQ(chmod(ini.path.c_str(), mode), 0);
        EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "2", ini.path.c_str()));
        EXPECT_EQ(ini.Contents(), "[s]\r\nk=2\r\n");
        EXPECT_EQ(ModeOf(ini.path), mode) << std::oct << mode;
        EXPECT_EQ(ini.Names(), JustTheIni);
    }
}

TEST(WritePrivateProfileStringA, AFileMadeAnewHasTheUsualMode)
{
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        const Umask scoped(mask);
        const Ini ini;
        EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "1", ini.path.c_str()));
        // The usual creation mode less the mask: 022 gives 0644, 027 gives 0640 and 077 gives
        // 0600.
        EXPECT_EQ(ModeOf(ini.path), 0666 & ~mask) << std::oct << mask;
    }
}

TEST(WritePrivateProfileStringA, ALinkStaysALink)
{
    const Ini ini;
    const std::string target = Narrow(ini.folder.File(L"elsewhere.ini"));
    WriteFileBytes(ini.folder.File(L"elsewhere.ini"), Plain);
    // The link's target is relative, and is looked up from the folder that holds the link, not
    // from the working directory.
    ASSERT_EQ(symlink("elsewhere.ini", ini.path.c_str()), 0);
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "2", ini.path.c_str()));
    struct stat status {};
    // lstat looks at the link itself; stat would follow it and report a regular file even if the
    // link were intact. Renaming a new file over the link's own name would replace the link and
    // fail here.
    ASSERT_EQ(lstat(ini.path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ReadFileBytes(ini.folder.File(L"elsewhere.ini")), "[s]\r\nk=2\r\n");
    EXPECT_EQ(ini.Names(), (std::vector<std::string>{"Glimmerkin.ini", "elsewhere.ini"}));
}

// The file's size limit for one scope, the way a full disk stops a write: the signal it sends is
// ignored, so the write itself fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignored before the limit is set, since the default action of SIGXFSZ ends the process.
        // With the signal ignored, a write past the limit fails with EFBIG instead.
        saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Lowers just the soft limit. The hard limit stays as it was, which lets an unprivileged
        // process raise the soft one again in the destructor.
        limit.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        // The reverse of the constructor's order: the limit goes back first, so the signal is
        // still ignored for as long as the low limit holds.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, saved_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Tells whether the limit took hold; without it the write would succeed and the test would
    // prove nothing.
    bool Set() const { return set_; }

private:
    rlimit saved_{};
    void (*saved_signal_)(int) = SIG_DFL;
    bool set_ = false;
};

// The old file has 21 bytes and the limit is 31, while the new contents need 120, so writing them
// cannot finish. The old file must come through whole, which rules out truncating it and writing
// in place.
TEST(WritePrivateProfileStringA, AFullDiskLeavesTheOldFileAsItWas)
{
    const std::string before = "; keep me\r\n[s]\r\nk=1\r\n";
    const Ini ini(before);
    BOOL written = TRUE;
    {
        // The limit covers any file the process writes, so it holds for this one call, and the
        // checks come after the block.
        const FileSizeLimit limit(before.size() + 10);
        ASSERT_TRUE(limit.Set());
        written = WritePrivateProfileStringA("s", "k", std::string(100, 'x').c_str(), ini.path.c_str());
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(ini.Contents(), before);
    EXPECT_EQ(ini.Names(), JustTheIni);
    // And once there is room again, the write goes through.
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", std::string(100, 'x').c_str(), ini.path.c_str()));
    EXPECT_EQ(ini.Contents(), "; keep me\r\n[s]\r\nk=" + std::string(100, 'x') + "\r\n");
}

// Sets or clears the immutable flag, which stops even root from renaming over a file.
bool SetImmutable(const std::string& path, bool on)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    long flags = 0;  // the kernel reads and writes an int; a long is what the request names
    // The present flags are read first so that setting or clearing this one bit leaves the file's
    // other attributes as they are.
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~static_cast<long>(FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

TEST(WritePrivateProfileStringA, AFailingRenameLeavesTheOldFileAsItWas)
{
    const Ini ini(Plain);
    // Skipping returns from the test at once. The flag was not set in that case, so there is
    // nothing to undo before the folder goes.
    if (!SetImmutable(ini.path, true))
        GTEST_SKIP() << "the immutable flag needs root and a file system that has it";
    const BOOL written = WritePrivateProfileStringA("s", "k", "2", ini.path.c_str());
    // The listing is taken while the flag is still on, and the checks wait until it is cleared, so
    // a failed check cannot leave an immutable file behind.
    const std::vector<std::string> names = ini.Names();
    ASSERT_TRUE(SetImmutable(ini.path, false));  // or the folder could not be removed
    EXPECT_FALSE(written);
    EXPECT_EQ(ini.Contents(), Plain);
    EXPECT_EQ(names, JustTheIni);
}

TEST(WritePrivateProfileStringA, AFolderWithoutWritePermissionLeavesTheOldFileAsItWas)
{
    const Ini ini(Plain);
    const std::string folder = Narrow(ini.folder.Path());
    // Mode 0555 still allows listing and entering the folder, but no name in it can be made,
    // renamed or removed. The file itself stays writable, so writing straight into it would
    // succeed and be caught by the checks below.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // Asks the system rather than testing for user id 0: what matters is whether the permission
    // bits bind this process.
    if (access(folder.c_str(), W_OK) == 0) {
        chmod(folder.c_str(), 0755);
        GTEST_SKIP() << "permission bits do not stop this user (root)";
    }
    const BOOL written = WritePrivateProfileStringA("s", "k", "2", ini.path.c_str());
    // Put back before the checks, and on the skipping path too, because removing the folder's
    // contents needs write permission on it.
    chmod(folder.c_str(), 0755);
    EXPECT_FALSE(written);
    EXPECT_EQ(ini.Contents(), Plain);
    EXPECT_EQ(ini.Names(), JustTheIni);
}

TEST(WritePrivateProfileStringA, FailsWhereNoFileCanBe)
{
    const Ini ini;
    // A folder that does not exist: nothing is made.
    const std::string missing = Narrow(ini.folder.File(L"missing")) + "/Glimmerkin.ini";
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "1", missing.c_str()));
    EXPECT_TRUE(ini.Names().empty());

    // A "folder" that is a file: it stays as it was.
    WriteFileBytes(ini.wide, Plain);
    // The path goes on below a regular file, so looking it up fails before there is anything to
    // write to.
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "2", (ini.path + "/Glimmerkin.ini").c_str()));
    EXPECT_EQ(ini.Contents(), Plain);
    EXPECT_EQ(ini.Names(), JustTheIni);

    // A folder where the file should be: it stays an empty folder.
    const std::string folder = Narrow(ini.folder.File(L"folder.ini"));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // A regular file cannot be renamed over a folder, so the call fails at the very end if it
    // works through a temporary file; the listing below shows whether that file was cleared away.
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "2", folder.c_str()));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(ini.Names(), (std::vector<std::string>{"Glimmerkin.ini", "folder.ini"}));
    char buffer[8];
    // Reading a folder as a settings file behaves like reading a missing one: the default "d" is
    // copied and its length, 1, is the answer.
    EXPECT_EQ(GetPrivateProfileStringA("s", "k", "d", buffer, sizeof buffer, folder.c_str()), 1u);
    EXPECT_EQ(std::string(buffer), "d");
}

TEST(GetLongPathNameA, GivesThePathAsItStands)
{
    // The path has 30 characters. A size of 31 takes it with its terminator and the answer is 30;
    // a size of 30 is one short, so the answer is 31, the size needed. An answer smaller than the
    // size passed therefore means the path was copied.
    const std::string path = "/no/such/folder/Glimmerkin.exe";  // need not exist
    const DWORD length = static_cast<DWORD>(path.size());
    const struct {
        DWORD size;
        DWORD answer;
        bool copied;
    } cases[] = {
        {length + 1, length, true},
        {length + 40, length, true},
        {length, length + 1, false},
        {1, length + 1, false},
        {0, length + 1, false},
    };
    for (const auto& c : cases) {
        std::string buffer(c.size + 8, '#');
        EXPECT_EQ(GetLongPathNameA(path.c_str(), buffer.data(), c.size), c.answer) << c.size;
        // The whole buffer is compared, bytes after the terminator included: for size 31 that is
        // the path, a zero and 8 '#'. When nothing is copied the buffer must be untouched. The
        // unsigned subtraction would wrap for sizes up to the length, but it is evaluated just for
        // the cases that copy.
        const std::string expected = c.copied ? path + '\0' + std::string(c.size - length - 1 + 8, '#')
                                              : std::string(c.size + 8, '#');
        EXPECT_EQ(buffer, expected) << c.size;
    }
    // The usual first call of two: a null buffer with size 0 is allowed and gives the size to
    // allocate. A null path gives 0, which no real path can, since even an empty one needs its
    // terminator.
    EXPECT_EQ(GetLongPathNameA(path.c_str(), nullptr, 0), length + 1);
    EXPECT_EQ(GetLongPathNameA(nullptr, nullptr, 0), 0u);

    char same[64] = "relative/Glimmerkin.exe";  // Windows lets both be one buffer
    // Source and destination are the same memory here, so the copy has to cope with overlap; the
    // 23 characters must come out unchanged.
    EXPECT_EQ(GetLongPathNameA(same, same, sizeof same), 23u);
    EXPECT_EQ(std::string(same), "relative/Glimmerkin.exe");
}

} // namespace
