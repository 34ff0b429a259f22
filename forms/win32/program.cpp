// The running program as Windows knows it.
#include "forms/platform/program.h"

#include "forms/errors.h"
#include "forms/file_names.h"
#include "forms/platform/text.h"
#include "native.h"

#include <windows.h>

namespace forms::platform {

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

// The program's name, so that copies started from other folders count too.
std::wstring ProgramName()
{
    return UpperCase(NameWithoutExtension(ModuleFile(), L"\\/"));
}

// The message by its name; 0 until this process has asked whether another copy runs, so that
// a process that never asked (as each test process) takes no request of a later start's.
UINT showMessage = 0;

UINT RegisteredShowMessage() noexcept
{
    try {
        return RegisterWindowMessageW((L"forms-show-" + ProgramName()).c_str());
    } catch (...) {
        return 0;
    }
}

} // namespace

std::wstring ExecutableFile()
{
    return ModuleFile();
}

bool AnotherCopyRuns()
{
    // The handle stays open until the process ends, and the kernel closes it then.
    const std::wstring name = L"Local\\forms-instance-" + ProgramName();
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex)
        throw Error("cannot create the instance mutex");
    const bool another = GetLastError() == ERROR_ALREADY_EXISTS;
    showMessage = RegisteredShowMessage();
    if (another)
        win32::ShowRunningCopy();
    return another;
}

bool FolderWritable(const std::wstring& folder)
{
    // Windows keeps no simple answer to "may I create files here": try it. The probe is hidden,
    // and the system removes it as it is closed, or when the process ends whatever way.
    std::wstring probe = folder;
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
std::wstring UserSettingsFolder(const std::wstring& product, const std::wstring&)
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

// Windows 10 takes longer paths where its policy allows them and the manifest asks for them, as
// ours does; older systems and Wine take none.
bool TakesPath(const std::wstring& path)
{
    if (path.size() < MAX_PATH)
        return true;
    const FARPROC query = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlAreLongPathsEnabled");
    return query != nullptr && reinterpret_cast<BOOLEAN(WINAPI*)()>(reinterpret_cast<void (*)()>(query))() != FALSE;
}

} // namespace forms::platform

namespace forms::win32 {

UINT ShowMessage() noexcept
{
    return platform::showMessage;
}

} // namespace forms::win32
