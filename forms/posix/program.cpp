// The running program on a POSIX system: its path, its lock and its folders.
#include "forms/platform/program.h"

#include "forms/display_names.h"
#include "forms/errors.h"
#include "forms/file_names.h"
#include "forms/platform/desktop.h"
#include "forms/platform/report.h"
#include "forms/platform/text.h"
#include "forms/posix/state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace forms::platform {

namespace {

// Says once that the program's own path cannot be read, and what that costs.
[[noreturn]] void CannotReadOwnPath(int error)
{
    bool& said = posix::TheState().saidOwnPathUnreadable;
    if (!said)
        Complain(Failure("cannot read the program's own path, /proc/self/exe", error) +
                 "; its position cannot be kept");
    said = true;
    throw Error("cannot find the executable's path");
}

std::wstring ReadExecutableFile()
{
    std::string buffer(256, '\0');
    // The link's length is not known beforehand; a result that fills the buffer may be cut.
    while (buffer.size() <= 65536) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            CannotReadOwnPath(errno);
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return FromAnsi(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
    CannotReadOwnPath(ENAMETOOLONG);
}

// The program's name for its lock: the executable's, or when its path cannot be read the name
// it was started by.
std::wstring LockName()
{
    try {
        return NameWithoutExtension(ExecutableFile(), L"/");
    } catch (const Error&) {
        return NameWithoutExtension(FromAnsi(program_invocation_short_name), L"/");
    }
}

[[noreturn]] void Refuse(const std::string& text)
{
    Complain("cannot make sure that only one copy runs: " + text);
    throw Error("cannot check for another copy");
}

// Why a folder cannot hold the lock: anyone else who may write to it could take the lock first
// or put a link in its place. Empty when it can.
std::string FolderFault(const std::string& folder)
{
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0)
        return std::strerror(errno);
    if (S_ISLNK(status.st_mode))
        return "a symbolic link, not a folder";
    if (!S_ISDIR(status.st_mode))
        return "not a folder";
    if (status.st_uid != getuid())
        return "owned by user " + std::to_string(status.st_uid) + ", not by this user (" + std::to_string(getuid()) + ")";
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return std::string("writable by others (mode ") + mode + ")";
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    return {};
}

// Where the instance lock lives: the user's runtime folder when it is the user's own, or else
// a folder of the user's own in the temporary folder, which anyone could have made first.
std::string LockFolder(const std::wstring& name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && FolderFault(runtime).empty())
        return runtime;
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = temporary && temporary[0] == '/' ? temporary : "/tmp";
    const std::string folder = base + "/" + ToAnsi(LowerCase(name)) + "-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        Refuse(Failure(folder, errno));
    const std::string fault = FolderFault(folder);
    if (!fault.empty())
        Refuse(folder + ": " + fault);
    return folder;
}

// The lock is held by a descriptor that stays open until the process ends, however it ends;
// the kernel then lets go of it. The name is the program's, so copies elsewhere count too, on
// the same X server: another login's, on another display, does not. The display is opened
// first, so that a server that does not answer never keeps the lock from the next start.
bool AnotherCopyHoldsTheLock()
{
    const std::string display = SessionName();
    const std::wstring name = LockName();
    const std::string file = LockFolder(name) + "/forms-instance-" + ToAnsi(UpperCase(name)) + "-" +
                             DisplayKey(display) + ".lock";
    const int descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (descriptor < 0)
        Refuse(errno == ELOOP ? file + ": a symbolic link, not the lock" : Failure(file, errno));
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return false;
    const int error = errno;
    close(descriptor);
    if (error != EWOULDBLOCK)
        Refuse(Failure(file, error));
    Say("another copy is already running on display " + display);
    return true;
}

// The XDG base directory rule: a relative $XDG_CONFIG_HOME is to be ignored.
std::wstring UserConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return FromAnsi(config);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return FromAnsi(std::string(home) + "/.config");
    throw Error("neither XDG_CONFIG_HOME nor HOME names a folder");
}

} // namespace

std::wstring ExecutableFile()
{
    return ReadExecutableFile();
}

bool AnotherCopyRuns()
{
    return AnotherCopyHoldsTheLock();
}

bool FolderWritable(const std::wstring& folder)
{
    // The effective user's rights, as a file would be created with; a read-only mount counts too.
    return faccessat(AT_FDCWD, ToAnsi(folder).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::wstring UserSettingsFolder(const std::wstring&, const std::wstring& exeName)
{
    return UserConfigFolder() + L"/" + LowerCase(exeName);
}

std::wstring InstalledMarker(const std::wstring& folder, const std::wstring& name)
{
    return folder + L"../share/" + LowerCase(name) + L"/installed";
}

// The kernel takes any path or refuses it itself (ENAMETOOLONG): none opens another file.
bool TakesPath(const std::wstring&)
{
    return true;
}

} // namespace forms::platform
