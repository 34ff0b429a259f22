#include "forms/application.h"

#include "forms/file_names.h"
#include "forms/form.h"
#include "forms/numbers.h"
#include "forms/platform/desktop.h"
#include "forms/platform/events.h"
#include "forms/platform/program.h"
#include "forms/platform/text.h"
#include "forms/reach.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace forms {

Application App;
ScreenObject Screen;

namespace {

std::wstring Separators()
{
    return std::wstring(1, PathSeparator());
}

// The primary monitor's whole area, or what the desktop leaves there to a window of the size.
Rect Primary(bool work, Rect window = {})
{
    const std::vector<platform::Monitor> monitors = platform::Monitors();
    const auto primary = std::find_if(monitors.begin(), monitors.end(),
                                      [](const platform::Monitor& monitor) { return monitor.primary; });
    const platform::Monitor& monitor = primary != monitors.end() ? *primary : monitors.at(0);
    return work ? WorkAreaFor(window, monitor) : monitor.area;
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
    return static_cast<float>(Primary(true, LargestForm()).left) * TwipsPerPixelX();
}

float ScreenObject::WorkTop()
{
    return static_cast<float>(Primary(true, LargestForm()).top) * TwipsPerPixelY();
}

float ScreenObject::WorkWidth()
{
    const Rect work = Primary(true, LargestForm());
    return static_cast<float>(work.right - work.left) * TwipsPerPixelX();
}

namespace {

// Made on first use: a form may be made before this file's objects are.
std::vector<const FormDefinition*>& Forms()
{
    static std::vector<const FormDefinition*> forms;
    return forms;
}

} // namespace

Rect ScreenObject::LargestForm()
{
    float width = 0, height = 0;
    for (const FormDefinition* form : Forms()) {
        width = std::max(width, form->ClientWidth);
        height = std::max(height, form->ClientHeight);
    }
    return Rect{0, 0, RoundToInt32(static_cast<double>(width) / TwipsPerPixelX()),
                RoundToInt32(static_cast<double>(height) / TwipsPerPixelY())};
}

void ScreenObject::FormMade(const FormDefinition& definition)
{
    Forms().push_back(&definition);
}

void ScreenObject::FormGone(const FormDefinition& definition) noexcept
{
    std::vector<const FormDefinition*>& forms = Forms();
    if (const auto made = std::find(forms.begin(), forms.end(), &definition); made != forms.end())
        forms.erase(made);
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
