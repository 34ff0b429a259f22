// An alert natively: a desktop notification, where the session has a bus and a server for them.
#include "forms/dbus/notification.h"
#include "forms/platform/program.h"
#include "forms/platform/report.h"
#include "forms/platform/text.h"
#include "forms/posix/alert.h"

#include <unistd.h>

namespace forms::posix {

namespace {

// The theme's icon of an installed copy; another has none it could name.
std::string InstalledIcon()
{
    const std::wstring exe = platform::ExecutableFile();
    const std::size_t slash = exe.rfind(L'/');
    if (slash == std::wstring::npos)
        return {};
    const std::wstring marker = platform::InstalledMarker(exe.substr(0, slash + 1), exe.substr(slash + 1));
    return access(ToAnsi(marker).c_str(), F_OK) == 0 ? "glimmerkin" : "";
}

} // namespace

void ShowAlert(std::string_view line) noexcept
{
    try {
        std::string icon;
        try {
            icon = InstalledIcon();
        } catch (...) {
            // No path of its own: no icon either.
        }
        dbus::Notify({platform::AlertTitle, icon, "The face's place could not be saved", std::string(line)});
    } catch (...) {
    }
}

} // namespace forms::posix
