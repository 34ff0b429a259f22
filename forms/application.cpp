#include "forms/application.h"

#include "forms/file_names.h"
#include "forms/platform/desktop.h"
#include "forms/platform/events.h"
#include "forms/platform/program.h"
#include "forms/platform/text.h"

#include <optional>

namespace forms {

Application App;
ScreenObject Screen;

namespace {

std::wstring Separators()
{
    return std::wstring(1, PathSeparator());
}

// The primary monitor's whole area, or what the desktop leaves to windows of it.
Rect Primary(bool work)
{
    const std::vector<platform::Monitor> monitors = platform::Monitors();
    for (const platform::Monitor& monitor : monitors)
        if (monitor.primary)
            return work ? monitor.work : monitor.area;
    return work ? monitors.front().work : monitors.front().area;
}

} // namespace

std::wstring Application::Path()
{
    const std::wstring file = platform::ExecutableFile();
    const std::size_t start = NameStart(file, Separators());
    std::wstring folder = file.substr(0, start == 0 ? 0 : start - 1);
    // The root keeps its separator; "C:" alone would mean the drive's current folder.
    if (folder.empty() || folder.back() == L':')
        folder += PathSeparator();
    return folder;
}

std::wstring Application::EXEName()
{
    return NameWithoutExtension(platform::ExecutableFile(), Separators());
}

bool Application::PrevInstance()
{
    static std::optional<bool> answer;
    if (!answer)
        answer = platform::AnotherCopyRuns();
    return *answer;
}

bool Application::PathWritable()
{
    return platform::FolderWritable(Path());
}

std::wstring Application::UserSettingsPath(const std::wstring& product)
{
    return platform::UserSettingsFolder(product, EXEName());
}

bool Application::TakesPath(const std::wstring& path)
{
    return platform::TakesPath(path);
}

std::wstring InstalledMarker(const std::wstring& folder, const std::wstring& name)
{
    return platform::InstalledMarker(folder, name);
}

float ScreenObject::Width()
{
    const Rect area = Primary(false);
    return static_cast<float>(area.right - area.left) * TwipsPerPixelX();
}

float ScreenObject::Height()
{
    const Rect area = Primary(false);
    return static_cast<float>(area.bottom - area.top) * TwipsPerPixelY();
}

float ScreenObject::WorkLeft()
{
    return static_cast<float>(Primary(true).left) * TwipsPerPixelX();
}

float ScreenObject::WorkTop()
{
    return static_cast<float>(Primary(true).top) * TwipsPerPixelY();
}

float ScreenObject::WorkWidth()
{
    const Rect work = Primary(true);
    return static_cast<float>(work.right - work.left) * TwipsPerPixelX();
}

float ScreenObject::TwipsPerPixelX()
{
    return platform::TwipsPerPixelX();
}

float ScreenObject::TwipsPerPixelY()
{
    return platform::TwipsPerPixelY();
}

void DoEvents()
{
    platform::DispatchPending();
    platform::Flush();
}

void End()
{
    platform::Exit();
}

} // namespace forms
