#include "forms/settings_refusal.h"

namespace forms {

namespace {

// Either system's separator ends a folder's name: the rule serves both.
bool Beneath(std::string_view path, std::string_view folder)
{
    constexpr std::string_view separators = "/\\";
    return !folder.empty() && path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
           separators.find(path[folder.size()]) != std::string_view::npos;
}

} // namespace

void UnmadeFolders::Failed(std::string_view folder, std::string_view reason)
{
    // The folders of a path are made from the top: one beneath a kept failure failed for its sake.
    if (Beneath(folder, folder_))
        return;
    folder_ = folder;
    reason_ = reason;
}

void UnmadeFolders::Forget() noexcept
{
    folder_.clear();
    reason_.clear();
}

std::string UnmadeFolders::Refusal(std::string_view file, std::string_view reason) const
{
    std::string line = "cannot write ";
    line.append(file).append(": ");
    if (Beneath(file, folder_))
        line.append("cannot make the folder ").append(folder_).append(": ").append(reason_);
    else
        line.append(reason);
    return line;
}

} // namespace forms
