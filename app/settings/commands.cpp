#include "app/settings/commands.h"
#include "app/settings/settings_place.h"

#include "forms/application.h"
#include "forms/errors.h"
#include "forms/platform/text.h"
#include "winapi.h"

#include <cstdint>
#include <string_view>

namespace Commands {

using forms::FromAnsi;
using forms::ResumeNext;
using forms::ToAnsi;

std::wstring AppPath;
std::wstring ExeName;
std::wstring AppName;
std::wstring IniFile;
std::wstring IniFileToRead;

void InitAppPaths()
{
    ResumeNext([] { AppPath = forms::App.Path(); });
    ResumeNext([] { AddBackslash(AppPath); });
    ResumeNext([] { ExeName = forms::App.EXEName(); });
}

void InitIni()
{
    ResumeNext([] { AppName = L"Tarvell's Glimmerkin"; });
    std::wstring exePath;
    // Without the executable's own name no file is the program's own: the position is not kept.
    ResumeNext([&] {
        if (ExeName.empty())
            throw forms::Error("no executable name");
        exePath = ExpandPathName(AppPath + ExeName + L".exe");
    });
    ResumeNext([&] {
        if (exePath.size() < 3)
            throw forms::Error("path too short for an extension");
        IniFile = exePath.substr(0, exePath.size() - 3) + L"ini";
    });
    ResumeNext([] { IniFileToRead = IniFile; });
    PlaceIniForUser();
}

namespace {

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesA(ToAnsi(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace

void PlaceIniForUser()
{
    // An installed copy is told by the marker that its installer (cmake --install, hence the
    // Debian package; the Windows installer) puts down. A prefix compiled in would miss every copy
    // installed elsewhere than configured (--prefix at install time, the package's /usr, the
    // folder a Windows user picks), and a writable folder tells nothing when root runs it.
    bool installed = false;
    ResumeNext([&] { installed = IsFile(forms::InstalledMarker(AppPath, ExeName)); });
    bool writable = true;
    if (!installed)
        ResumeNext([&] { writable = forms::App.PathWritable(); });
    if (!installed && writable)
        return;
    std::wstring users;
    ResumeNext([&] { users = forms::App.UserSettingsPath(AppName) + forms::PathSeparator() + ExeName + L".ini"; });
    ResumeNext([&] {
        const SettingsFiles files =
            ChooseSettingsFiles(IniFile, users, installed, writable, IsFile(users), IsFile(IniFile));
        IniFile = files.write;
        IniFileToRead = files.read;
    });
}

// The user's settings folder may not be there yet: it, and the folders above it, are made as the
// first position is stored.
void MakeIniFolder()
{
    const wchar_t separator = forms::PathSeparator();
    ResumeNext([&] {
        const std::size_t last = IniFile.rfind(separator);
        if (last == std::wstring::npos || last == 0)
            return;
        for (std::size_t end = IniFile.find(separator, 1); end != std::wstring::npos && end <= last;
             end = IniFile.find(separator, end + 1)) {
            const std::string folder = ToAnsi(IniFile.substr(0, end));
            if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
                CreateDirectoryA(folder.c_str(), nullptr);
        }
    });
}

void AddBackslash(std::wstring& path)
{
    const wchar_t separator = forms::PathSeparator();
    if (path.empty() || path.back() != separator)
        path += separator;
}

std::wstring ReadIni(const std::wstring& section, const std::wstring& key, const std::wstring& file,
                     const std::wstring& defaultValue)
{
    std::string buffer(2048, ' ');
    std::int16_t n = 0;
    // Without a path Windows would look in its own folder.
    ResumeNext([&] {
        if (!file.empty())
            n = static_cast<std::int16_t>(GetPrivateProfileStringA(
                ToAnsi(forms::UpperCase(section)).c_str(), ToAnsi(forms::UpperCase(key)).c_str(), "",
                buffer.data(), static_cast<DWORD>(buffer.size()), ToAnsi(file).c_str()));
    });
    std::wstring result;
    ResumeNext([&] {
        result = n > 0 ? FromAnsi(std::string_view(buffer.data(), static_cast<std::size_t>(n)))
                       : defaultValue;
    });
    return result;
}

void WriteIni(const std::wstring& section, const std::wstring& key, const std::wstring& value,
              const std::wstring& file)
{
    // A path longer than the system takes would have the value written to another file.
    ResumeNext([&] {
        if (!file.empty() && forms::App.TakesPath(file))
            WritePrivateProfileStringA(ToAnsi(section).c_str(), ToAnsi(key).c_str(),
                                       ToAnsi(value).c_str(), ToAnsi(file).c_str());
    });
}

namespace {

std::wstring TextBeforeNul(const std::string& buffer)
{
    return FromAnsi(std::string_view(buffer.data(), buffer.find('\0') == std::string::npos
                                                        ? buffer.size()
                                                        : buffer.find('\0')));
}

bool StartsWord(wchar_t previous)
{
    for (const wchar_t separator : {L' ', L'-', L'(', L'_', forms::PathSeparator()})
        if (previous == separator)
            return true;
    return false;
}

std::wstring NormaliseCase(const std::wstring& path)
{
    std::wstring result = path;
    for (std::size_t i = 1; i < result.size(); ++i) {
        const std::wstring_view letter(&result[i], 1);
        result[i] = (StartsWord(result[i - 1]) ? forms::UpperCase(letter) : forms::LowerCase(letter))[0];
    }
    if (!result.empty())
        result[0] = forms::UpperCase(std::wstring_view(&result[0], 1))[0];
    return result;
}

} // namespace

std::wstring ExpandPathName(std::wstring path)
{
    std::string buffer(260, '\0');
    const std::wstring copy = path;
    std::wstring result;
    DWORD r = 0;
    ResumeNext([&] {
        r = GetLongPathNameA(ToAnsi(path).c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    });
    // A long form that needs more than the buffer comes back as the size it needs.
    ResumeNext([&] {
        if (r > buffer.size()) {
            buffer.assign(r, '\0');
            r = GetLongPathNameA(ToAnsi(path).c_str(), buffer.data(), r);
            if (r >= buffer.size())
                r = 0;
        }
    });
    if (r != 0)
        ResumeNext([&] { result = TextBeforeNul(buffer); });
    else
        ResumeNext([&] { result = NormaliseCase(copy); });
    return result;
}

} // namespace Commands

// The same choice as at a start, made before the run time is up: nothing here needs a display.
void ProgramSettingsFiles(std::wstring& kept, std::wstring& read)
{
    Commands::InitAppPaths();
    Commands::InitIni();
    kept = Commands::IniFile;
    read = Commands::IniFileToRead;
}
