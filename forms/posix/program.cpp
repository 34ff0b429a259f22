// The running program on a POSIX system: its path and its folders.
#include "forms/platform/program.h"

#include "forms/errors.h"
#include "forms/platform/report.h"
#include "forms/platform/text.h"
#include "forms/posix/data_folder.h"
#include "forms/posix/state.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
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

bool FolderWritable(const std::wstring& folder)
{
    // The effective user's rights, as a file would be created with; a read-only mount counts too.
    return faccessat(AT_FDCWD, ToAnsi(folder).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::wstring UserSettingsFolder(const std::wstring&, const std::wstring& exeName)
{
    return UserConfigFolder() + L"/" + LowerCase(exeName);
}

} // namespace forms::platform

namespace forms::posix {

std::wstring DataFolder(const std::wstring& folder, const std::wstring& name)
{
    return folder + L"../share/" + LowerCase(name) + L"/";
}

} // namespace forms::posix

namespace forms::platform {

std::wstring InstalledMarker(const std::wstring& folder, const std::wstring& name)
{
    return posix::DataFolder(folder, name) + L"installed";
}

// The kernel takes any path or refuses it itself (ENAMETOOLONG): none opens another file.
bool TakesPath(const std::wstring&)
{
    return true;
}

} // namespace forms::platform
