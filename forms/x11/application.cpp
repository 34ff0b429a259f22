#include "forms/application.h"

#include "forms/errors.h"
#include "forms/file_names.h"
#include "forms/text.h"
#include "desktop.h"
#include "display.h"
#include "event_loop.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace forms {

Application App;
ScreenObject Screen;

namespace {

constexpr float TwipsPerPixel = 15;  // 96 dpi, what the Windows build always sees

std::wstring ExecutableFile()
{
    std::string buffer(256, '\0');
    // The link's length is not known beforehand; a result that fills the buffer may be cut.
    while (buffer.size() <= 65536) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            throw Error("cannot find the executable's path");
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return FromAnsi(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
    throw Error("the executable's path is too long");
}

// Where the instance lock lives: the user's runtime folder, or else a folder of the user's own
// under /tmp, which anyone could have made first, so it must be checked.
std::string LockFolder(const std::wstring& name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return runtime;
    const std::string folder = "/tmp/" + ToAnsi(LowerCase(name)) + "-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error("cannot create the folder of the instance lock");
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw Error("the folder of the instance lock is not the user's own");
    return folder;
}

// The lock is held by a descriptor that stays open until the process ends, however it ends;
// the kernel then lets go of it. The name is the program's, so copies elsewhere count too.
bool AnotherCopyHoldsTheLock(const std::wstring& name)
{
    const std::string file = LockFolder(name) + "/forms-instance-" + ToAnsi(UpperCase(name)) + ".lock";
    const int descriptor = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        throw Error("cannot open the instance lock");
    if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return false;
    const int error = errno;
    close(descriptor);
    if (error == EWOULDBLOCK)
        return true;
    throw Error("cannot take the instance lock");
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

std::wstring Application::Path()
{
    const std::wstring file = ExecutableFile();
    const std::size_t start = NameStart(file, L"/");
    if (start <= 1)
        return std::wstring(1, PathSeparator());
    return file.substr(0, start - 1);
}

std::wstring Application::EXEName()
{
    return NameWithoutExtension(ExecutableFile(), L"/");
}

bool Application::PrevInstance()
{
    static std::optional<bool> answer;
    if (!answer)
        answer = AnotherCopyHoldsTheLock(EXEName());
    return *answer;
}

bool Application::PathWritable()
{
    // The effective user's rights, as a file would be created with; a read-only mount counts too.
    return faccessat(AT_FDCWD, ToAnsi(Path()).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::wstring Application::UserSettingsPath(const std::wstring&)
{
    return UserConfigFolder() + L"/" + LowerCase(EXEName());
}

float ScreenObject::Width()
{
    const RECT monitor = x11::PrimaryDesktopMonitor().area;
    return static_cast<float>(monitor.right - monitor.left) * TwipsPerPixelX();
}

float ScreenObject::Height()
{
    const RECT monitor = x11::PrimaryDesktopMonitor().area;
    return static_cast<float>(monitor.bottom - monitor.top) * TwipsPerPixelY();
}

float ScreenObject::TwipsPerPixelX()
{
    return TwipsPerPixel;
}

float ScreenObject::TwipsPerPixelY()
{
    return TwipsPerPixel;
}

void DoEvents()
{
    x11::DispatchPending();
    x11::RaiseDueTimers();
    if (Display* display = x11::OpenedConnection())
        XFlush(display);
}

void End()
{
    // Flushing is not enough: a server that sees the connection closed may drop requests it has
    // not read yet.
    if (Display* display = x11::OpenedConnection())
        XSync(display, False);
    std::_Exit(0);
}

} // namespace forms
