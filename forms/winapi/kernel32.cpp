// The settings file functions with Windows' rules for INI files, as Windows and Wine answer them.
// Texts are UTF-8 bytes. Section and key names are compared with ASCII case folding only: the
// program's names are ASCII, and other bytes are compared as they are.
//
// Two faults of Windows' own are mended: a write never leaves a half-written file (it goes to a
// new file beside the old one that then takes its place; only a file with other hard links is
// written in place, as Windows does, so that they all see it), and names or values holding a
// line break are refused instead of adding lines to the file. Nothing waits on a file that is
// not a regular one, and a write that fails says on stderr where and why.
#include "winapi.h"

#include "forms/platform/report.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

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

enum class Load { Read, Missing, Failed };

// Opens what may not be a regular file without waiting on it (a FIFO, a terminal) and reads
// only a regular one; anything else fails, with errno saying why.
Load ReadWholeFile(const char* path, std::string& text, struct stat& status)
{
    if (stat(path, &status) != 0)
        return errno == ENOENT ? Load::Missing : Load::Failed;
    errno = EINVAL;
    if (!S_ISREG(status.st_mode))
        return Load::Failed;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? Load::Missing : Load::Failed;
    Load result = Load::Read;
    if (fstat(fd, &status) != 0) {
        result = Load::Failed;
    } else if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        result = Load::Failed;
    } else {
        char chunk[4096];
        for (;;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n == 0)
                break;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = Load::Failed;
                break;
            }
            text.append(chunk, static_cast<std::size_t>(n));
        }
    }
    const int error = errno;
    close(fd);
    errno = error;
    return result;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// One owner for a descriptor; closing keeps errno, which still says why a write failed.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) {
            const int error = errno;
            close(fd_);
            errno = error;
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const noexcept { return fd_; }
    // Closes now, as the last step of a write: a failing close can mean lost data.
    bool Close() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The temporaries a write names "file.~PID-N" while it makes them: those of writers that are
// no longer running, killed halfway, go.
void SweepTemporaries(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const std::size_t slash = path.rfind('/');
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".~";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        const auto digits = [](std::string_view t) {
            return !t.empty() && t.size() < 10 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)))
            continue;
        const pid_t pid = static_cast<pid_t>(std::atol(std::string(rest.substr(0, dash)).c_str()));
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

bool FillFile(int fd, std::string_view bytes, const struct stat* old, mode_t mode)
{
    // The umask may have taken bits from the old mode; fchmod gives them back.
    return (old == nullptr || fchmod(fd, mode) == 0) && WriteAll(fd, bytes) && fsync(fd) == 0;
}

std::string NextTemporary(const std::string& path)
{
    static unsigned counter = 0;
    return path + ".~" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// The new file made without a name, which a crash leaves nowhere, and named only once it is
// complete. Empty on failure; `unsupported` says whether the file system or /proc lacks what
// this needs.
std::string UnnamedThenLinked(const std::string& path, std::string_view bytes, const struct stat* old,
                              mode_t mode, bool& unsupported)
{
    Descriptor fd(open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd.Get() < 0) {
        unsupported = true;
        return {};
    }
    if (!FillFile(fd.Get(), bytes, old, mode))
        return {};
    const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = NextTemporary(path);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (fd.Close())
                return temporary;
            unlink(temporary.c_str());
            return {};
        }
        if (errno != EEXIST) {
            unsupported = true;
            return {};
        }
    }
    return {};
}

// The new file under a temporary name from the start. Our own names rather than mkstemp's,
// so that open applies the umask to a new file's mode.
std::string NamedFromTheStart(const std::string& path, std::string_view bytes, const struct stat* old, mode_t mode)
{
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = NextTemporary(path);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return {};
    }
    if (fd < 0)
        return {};
    Descriptor file(fd);
    if (!FillFile(fd, bytes, old, mode) || !file.Close()) {
        const int error = errno;
        unlink(temporary.c_str());
        errno = error;
        return {};
    }
    return temporary;
}

// Puts bytes in place of the file at path, all or nothing: they go to a new file in the same
// folder, reach the disk, and only then does the new file take the old one's name. A crash or a
// full disk leaves the old file as it was. The new file gets the old one's permissions, or, when
// there was none, the usual ones for a new file (0666 less the umask). Where the new file cannot
// be made without a name, a write cut short leaves its temporary, which the next one clears.
bool ReplaceFile(const std::string& path, std::string_view bytes, const struct stat* old)
{
    const mode_t mode = old != nullptr ? old->st_mode & 07777 : 0666;
    SweepTemporaries(path);
    bool unsupported = false;
    std::string temporary = UnnamedThenLinked(path, bytes, old, mode, unsupported);
    if (temporary.empty() && unsupported)
        temporary = NamedFromTheStart(path, bytes, old, mode);
    if (temporary.empty())
        return false;
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    // Makes the new name last too; the data is safe already, so a failure here changes nothing.
    const int folderFd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

// Writes into the file itself, as Windows does, so that every other name of it sees the change.
bool WriteInPlace(int fd, std::string_view bytes)
{
    return lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes) &&
           ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
}

// The path a write goes to: links followed to their end, which may not exist yet. Fails with
// errno ELOOP on a loop.
bool FollowLinks(std::string& path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            return errno == ENOENT || errno == ENOTDIR;
        if (!S_ISLNK(status.st_mode))
            return true;
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) >= target.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return false;
}

// Said on stderr: the caller pays no heed to the result.
BOOL Refused(const std::string& path, const char* reason) noexcept
{
    try {
        forms::platform::Complain("cannot write " + path + ": " + reason);
    } catch (...) {
    }
    return FALSE;
}

bool HasLineBreak(const char* text)
{
    return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

// The file as it should be after the write; unchanged when there is nothing to do.
std::string Edited(const std::string& text, std::string_view section, const char* key, const char* value)
{
    const std::vector<Line> lines = SplitLines(text);
    const Place place = Find(lines, section, key != nullptr ? Trim(key) : std::string_view());
    // Lines we add end the way the file's lines do.
    std::string_view lineEnd = "\r\n";
    if (!lines.empty() && lines.front().end > lines.front().textEnd)
        lineEnd = std::string_view(text).substr(lines.front().textEnd, lines.front().end - lines.front().textEnd);

    std::string result = text;
    if (key == nullptr) {
        if (place.sectionFound) {
            const std::size_t from = lines[place.section].begin;
            const std::size_t to = place.sectionEnd < lines.size() ? lines[place.sectionEnd].begin : text.size();
            result.erase(from, to - from);
        }
    } else if (value == nullptr) {
        if (place.keyFound)
            result.erase(lines[place.key].begin, lines[place.key].end - lines[place.key].begin);
    } else if (place.keyFound) {
        // The key keeps its spelling in the file, as with Windows.
        const Line& line = lines[place.key];
        result.replace(line.begin, line.textEnd - line.begin, std::string(line.name) + "=" + value);
    } else if (place.sectionFound) {
        // At the end of its section, before any blank lines that part it from the next.
        const Line& after = lines[place.lastFilled];
        std::string added = after.end == after.textEnd ? std::string(lineEnd) : std::string();
        added.append(Trim(key)).append("=").append(value).append(lineEnd);
        result.insert(after.end, added);
    } else {
        if (!lines.empty() && lines.back().end == lines.back().textEnd)
            result.append(lineEnd);
        result.append("[").append(section).append("]").append(lineEnd);
        result.append(Trim(key)).append("=").append(value).append(lineEnd);
    }
    return result;
}

} // namespace

// Only a section and a key together are looked up: with either one null (Windows would list the
// names) the answer is an empty text.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR file)
{
    if (buffer == nullptr || size == 0)
        return 0;
    if (section == nullptr || key == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    // Windows drops trailing spaces of the default (tabs stay, as in Wine).
    std::string_view answer = defaultValue != nullptr ? defaultValue : "";
    while (!answer.empty() && answer.back() == ' ')
        answer.remove_suffix(1);

    std::string text;
    std::vector<Line> lines;
    struct stat status;
    try {
        if (file != nullptr && ReadWholeFile(file, text, status) == Load::Read) {
            lines = SplitLines(text);
            const Place place = Find(lines, Trim(section), Trim(key));
            // A key line without "=" gives the default, as with Windows.
            if (place.keyFound && lines[place.key].hasValue) {
                answer = lines[place.key].value;
                // One pair of matching quotes around the value is not part of it.
                if (answer.size() >= 2 && answer.front() == answer.back() &&
                    (answer.front() == '"' || answer.front() == '\''))
                    answer = answer.substr(1, answer.size() - 2);
            }
        }
    } catch (const std::bad_alloc&) {
        // The default stands in for a file too large to hold.
    }
    const std::size_t n = std::min<std::size_t>(answer.size(), size - 1);
    std::memcpy(buffer, answer.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// A null value deletes the key, a null key the whole section. Deleting what is not there is done
// without touching the file.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    if (section == nullptr || file == nullptr || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value))
        return FALSE;
    try {
        std::string path = file;
        if (!FollowLinks(path))
            return Refused(path, std::strerror(errno));
        std::string text;
        struct stat status;
        const Load load = ReadWholeFile(path.c_str(), text, status);
        if (load == Load::Failed)
            return Refused(path, errno == EINVAL ? "not a regular file" : std::strerror(errno));
        const std::string result = Edited(text, Trim(section), key, value);
        if (result == text && (load == Load::Read || result.empty()))
            return TRUE;
        if (load == Load::Read) {
            // As with Windows, a file the user may not write is refused, whatever its folder allows.
            Descriptor fd(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (fd.Get() < 0)
                return Refused(path, std::strerror(errno));
            // Another name of the file sees the change, as with Windows.
            if (status.st_nlink > 1)
                return WriteInPlace(fd.Get(), result) && fd.Close() ? TRUE : Refused(path, std::strerror(errno));
        }
        if (!ReplaceFile(path, result, load == Load::Read ? &status : nullptr))
            return Refused(path, std::strerror(errno));
        return TRUE;
    } catch (const std::bad_alloc&) {
        return Refused(file, "out of memory");
    }
}

// Linux has no short names: the path is the long path, whether or not the file exists.
DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size)
{
    if (shortPath == nullptr)
        return 0;
    const std::size_t length = std::strlen(shortPath);
    if (longPath == nullptr || length >= size)
        return static_cast<DWORD>(length + 1);
    std::memmove(longPath, shortPath, length + 1);  // Windows allows the same buffer for both
    return static_cast<DWORD>(length);
}
