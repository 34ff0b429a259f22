// The settings file on the disk. A write never leaves a half-written file: it goes to a new file
// beside the old one that then takes its place. Only a file with other hard links is written in
// place, as Windows does, so that they all see it. Nothing waits on a file that is not a regular
// one, and a write that fails says on stderr where and why. Links are followed by the program
// itself, so it keeps the kernel's rule for links in shared folders itself (planted_links.h).
#include "forms/platform/files.h"

#include "forms/platform/report.h"
#include "forms/posix/planted_links.h"
#include "forms/posix/state.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace forms::platform {

namespace {

enum class Load { Read, Missing, Failed };

// Opens what may not be a regular file without waiting on it (a FIFO, a terminal) and reads
// only a regular one; anything else fails, with errno saying why.
Load ReadWholeFile(int folder, const char* name, std::string& text, struct stat& status)
{
    if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Load::Missing : Load::Failed;
    errno = EINVAL;
    if (!S_ISREG(status.st_mode))
        return Load::Failed;
    const int fd = openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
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

std::string NameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// The folder of a path whose links were followed, as a descriptor that the file functions work
// in: a link put on the way since is refused (ELOOP), not followed. Kernels before 5.6 open it
// as any path.
int OpenFolder(const std::string& path)
{
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long fd = syscall(SYS_openat2, AT_FDCWD, FolderOf(path).c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return static_cast<int>(fd);
    return open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The temporaries a write names "file.~PID-N" while it makes them: those of writers that are
// no longer running, killed halfway, go.
void SweepTemporaries(int folder, const std::string& file)
{
    const std::string prefix = file + ".~";
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0)
            close(listed);
        return;
    }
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

std::string NextTemporary(const std::string& file)
{
    return file + ".~" + std::to_string(getpid()) + "-" + std::to_string(++posix::TheState().temporaries);
}

// The new file made without a name, which a crash leaves nowhere, and named only once it is
// complete. Empty on failure; `unsupported` says whether the file system or /proc lacks what
// this needs.
std::string UnnamedThenLinked(int folder, const std::string& file, std::string_view bytes, const struct stat* old,
                              mode_t mode, bool& unsupported)
{
    Descriptor fd(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd.Get() < 0) {
        unsupported = true;
        return {};
    }
    if (!FillFile(fd.Get(), bytes, old, mode))
        return {};
    const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = NextTemporary(file);
        if (linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (fd.Close())
                return temporary;
            unlinkat(folder, temporary.c_str(), 0);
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
std::string NamedFromTheStart(int folder, const std::string& file, std::string_view bytes, const struct stat* old,
                              mode_t mode)
{
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = NextTemporary(file);
        fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST)
            return {};
    }
    if (fd < 0)
        return {};
    Descriptor written(fd);
    if (!FillFile(fd, bytes, old, mode) || !written.Close()) {
        const int error = errno;
        unlinkat(folder, temporary.c_str(), 0);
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
bool ReplaceFile(int folder, const std::string& file, std::string_view bytes, const struct stat* old)
{
    const mode_t mode = old != nullptr ? old->st_mode & 07777 : 0666;
    SweepTemporaries(folder, file);
    bool unsupported = false;
    std::string temporary = UnnamedThenLinked(folder, file, bytes, old, mode, unsupported);
    if (temporary.empty() && unsupported)
        temporary = NamedFromTheStart(folder, file, bytes, old, mode);
    if (temporary.empty())
        return false;
    if (renameat(folder, temporary.c_str(), folder, file.c_str()) != 0) {
        const int error = errno;
        unlinkat(folder, temporary.c_str(), 0);
        errno = error;
        return false;
    }
    // Makes the new name last too; the data is safe already, so a failure here changes nothing.
    const int folderFd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

// Room on the disk for all the new bytes before any old one is overwritten: a full disk then
// fails here, with the old text whole. Where the file system cannot reserve room, the file
// grows by the new text's tail first, and shrinks back should that fail.
bool Reserve(int fd, std::string_view bytes)
{
    if (bytes.empty())
        return true;
    struct stat status;
    if (fstat(fd, &status) != 0)
        return false;
    const off_t size = static_cast<off_t>(bytes.size());
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    if (size <= status.st_size)
        return true;
    if (lseek(fd, status.st_size, SEEK_SET) == status.st_size &&
        WriteAll(fd, bytes.substr(static_cast<std::size_t>(status.st_size))))
        return true;
    const int error = errno;
    if (ftruncate(fd, status.st_size) != 0) {
        // The old text is whole still, only followed by some of the new.
    }
    errno = error;
    return false;
}

// Writes into the file itself, as Windows does, so that every other name of it sees the change.
bool WriteInPlace(int fd, std::string_view bytes)
{
    return Reserve(fd, bytes) && lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes) &&
           ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
}

// Said on stderr and shown: the program pays no heed to the result, and the user's place is lost.
bool Refused(const std::string& path, const std::string& reason) noexcept
{
    try {
        platform::Alert(posix::TheState().unmadeFolders.Refusal(path, reason));
    } catch (...) {
    }
    return false;
}

// Said by the write that needed the folder, in its one line.
bool Unmade(const std::string& folder, const std::string& reason)
{
    posix::TheState().unmadeFolders.Failed(folder, reason);
    return false;
}

} // namespace

std::optional<std::string> ReadSettingsFile(const std::string& path)
{
    try {
        // Read through another user's link, the file would be whatever that user chose.
        const posix::FollowedPath followed = posix::FollowPath(path);
        if (!followed.planted.empty() || followed.error != 0)
            return std::nullopt;
        const Descriptor folder(OpenFolder(followed.path));
        std::string text;
        struct stat status;
        if (folder.Get() >= 0 && ReadWholeFile(folder.Get(), NameOf(followed.path).c_str(), text, status) == Load::Read)
            return text;
    } catch (const std::bad_alloc&) {
        // The caller's default stands in for a file too large to hold.
    }
    return std::nullopt;
}

bool RewriteSettingsFile(const std::string& file, const SettingsEdit& edit)
{
    try {
        const posix::FollowedPath followed = posix::FollowPath(file);
        if (!followed.planted.empty())
            return Refused(file, posix::PlantedReason(followed));
        const std::string& path = followed.path;
        if (followed.error != 0)
            return Refused(path, std::strerror(followed.error));
        const Descriptor folder(OpenFolder(path));
        // A folder not there holds no file: that is a failure only once there is one to write.
        const int missingFolder = folder.Get() < 0 ? errno : 0;
        if (missingFolder != 0 && missingFolder != ENOENT && missingFolder != ENOTDIR)
            return Refused(path, std::strerror(missingFolder));
        const std::string name = NameOf(path);
        std::string text;
        struct stat status;
        const Load load = missingFolder != 0 ? Load::Missing : ReadWholeFile(folder.Get(), name.c_str(), text, status);
        if (load == Load::Failed)
            return Refused(path, errno == EINVAL ? "not a regular file" : std::strerror(errno));
        const std::string result = edit(text);
        if (result == text && (load == Load::Read || result.empty()))
            return true;
        // Named as given, as the folders that could not be made for it are.
        if (missingFolder != 0)
            return Refused(file, std::strerror(missingFolder));
        if (load == Load::Read) {
            // As with Windows, a file the user may not write is refused, whatever its folder allows.
            Descriptor fd(openat(folder.Get(), name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
            if (fd.Get() < 0)
                return Refused(path, std::strerror(errno));
            // Another name of the file sees the change, as with Windows.
            if (status.st_nlink > 1)
                return (WriteInPlace(fd.Get(), result) && fd.Close()) || Refused(path, std::strerror(errno));
        }
        if (!ReplaceFile(folder.Get(), name, result, load == Load::Read ? &status : nullptr))
            return Refused(path, std::strerror(errno));
        posix::TheState().unmadeFolders.Forget();
        return true;
    } catch (const std::bad_alloc&) {
        return Refused(file, "out of memory");
    }
}

bool MakeSettingsFolder(const std::string& folder)
{
    try {
        // Through another user's link the folder would be made in that user's place; the write
        // that follows says so.
        const posix::FollowedPath followed = posix::FollowPath(folder);
        if (!followed.planted.empty())
            return false;
        if (followed.error != 0)
            return Unmade(folder, std::strerror(followed.error));
        const Descriptor parent(OpenFolder(followed.path));
        if (parent.Get() >= 0 && mkdirat(parent.Get(), NameOf(followed.path).c_str(), 0700) == 0) {
            posix::TheState().unmadeFolders.Forget();
            return true;
        }
        if (errno != EEXIST)
            return Unmade(folder, std::strerror(errno));
    } catch (const std::bad_alloc&) {
        // No room to keep why: the write that follows says what it can.
        posix::TheState().unmadeFolders.Forget();
    }
    return false;
}

} // namespace forms::platform
