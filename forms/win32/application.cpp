#include "forms/application.h"

#include "forms/errors.h"
#include "forms/file_names.h"
#include "forms/text.h"
#include "winapi.h"

#include <optional>

namespace forms {

Application App;
ScreenObject Screen;

namespace {

std::wstring ModuleFile()
{
    std::wstring buffer(MAX_PATH, L'\0');
    // A path that does not fit comes back cut to the buffer; the longest path Windows knows
    // is about 32767 characters.
    while (buffer.size() <= 65536) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            throw Error("cannot find the executable's path");
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
    throw Error("the executable's path is too long");
}

float TwipsPerPixel(int axis)
{
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, axis) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return 1440.0f / static_cast<float>(dpi > 0 ? dpi : 96);
}

} // namespace

std::wstring Application::Path()
{
    const std::wstring file = ModuleFile();
    const std::size_t start = NameStart(file, L"\\/");
    std::wstring folder = file.substr(0, start == 0 ? 0 : start - 1);
    // "C:" alone would mean the drive's current folder.
    if (!folder.empty() && folder.back() == L':')
        folder += PathSeparator();
    return folder;
}

std::wstring Application::EXEName()
{
    return NameWithoutExtension(ModuleFile(), L"\\/");
}

bool Application::PrevInstance()
{
    static std::optional<bool> answer;
    if (!answer) {
        // The name is the program's, so copies started from other folders count too; the
        // handle stays open until the process ends, and the kernel closes it then.
        const std::wstring name = L"Local\\forms-instance-" + UpperCase(EXEName());
        const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
        if (!mutex)
            throw Error("cannot create the instance mutex");
        answer = GetLastError() == ERROR_ALREADY_EXISTS;
    }
    return *answer;
}

bool Application::PathWritable()
{
    // Windows keeps no simple answer to "may I create files here": try it. The probe is hidden,
    // and the system removes it as it is closed, or when the process ends whatever way.
    std::wstring probe = Path();
    if (probe.empty() || probe.back() != L'\\')
        probe += L'\\';
    // The process's id keeps copies started at once apart; written by hand, as the wide
    // formatting functions would add to the program a tenth of its size.
    probe += L"~forms-";
    for (DWORD id = GetCurrentProcessId(); id != 0 || probe.back() == L'-'; id /= 10)
        probe += static_cast<wchar_t>(L'0' + id % 10);
    probe += L".tmp";
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return true;
    }
    return GetLastError() == ERROR_FILE_EXISTS;  // someone could create it, so can we
}

// Read from the environment, not asked of the shell: the program imports no shell32.
std::wstring Application::UserSettingsPath(const std::wstring& product)
{
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n >= buffer.size()) {
        buffer.resize(n);
        n = GetEnvironmentVariableW(L"APPDATA", buffer.data(), n);
    }
    if (n == 0 || n >= buffer.size())
        throw Error("APPDATA names no folder");
    buffer.resize(n);
    return buffer + L"\\" + product;
}

std::wstring InstalledMarker(const std::wstring& folder, const std::wstring& name)
{
    return folder + name + L".installed";
}

float ScreenObject::Width()
{
    return static_cast<float>(GetSystemMetrics(SM_CXSCREEN)) * TwipsPerPixelX();
}

float ScreenObject::Height()
{
    return static_cast<float>(GetSystemMetrics(SM_CYSCREEN)) * TwipsPerPixelY();
}

// The program is DPI-unaware, so the system's answer cannot change during a run.
float ScreenObject::TwipsPerPixelX()
{
    static const float twips = TwipsPerPixel(LOGPIXELSX);
    return twips;
}

float ScreenObject::TwipsPerPixelY()
{
    static const float twips = TwipsPerPixel(LOGPIXELSY);
    return twips;
}

void DoEvents()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The quit request belongs to the main message loop: leave it for that.
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void End()
{
    ExitProcess(0);
}

} // namespace forms
