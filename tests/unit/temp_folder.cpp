#include "temp_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {
unsigned counter = 0;
}

TempFolder::TempFolder()
    : TempFolder(L"glimmerkin-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter))
{
}

TempFolder::TempFolder(const std::wstring& name)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(folder);
    path_ = folder.wstring() + L"\\";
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
