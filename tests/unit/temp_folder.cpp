#include "temp_folder.h"

#include "forms/application.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>

namespace {

std::wstring UniqueName()
{
    static unsigned counter = 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return L"glimmerkin-test-" + std::to_wstring(now) + L"-" + std::to_wstring(++counter);
}

} // namespace

TempFolder::TempFolder() : TempFolder(UniqueName()) {}

TempFolder::TempFolder(const std::wstring& name)
{
    // The same for the processes of one test binary, another for another build's.
    const std::wstring build = std::to_wstring(std::hash<std::wstring>{}(forms::App.Path()));
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / (name + L"-" + build);
    std::filesystem::create_directories(folder);
    path_ = folder.wstring() + static_cast<wchar_t>(std::filesystem::path::preferred_separator);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(path_), ignored);
}

std::string ReadFileBytes(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream(std::filesystem::path(path), std::ios::binary) << bytes;
}

bool FileExists(const std::wstring& path)
{
    return std::filesystem::exists(std::filesystem::path(path));
}
