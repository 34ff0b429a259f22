#include "forms/posix/planted_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string_view>
#include <vector>

namespace forms::posix {

namespace {

// The kernel's own limit on links followed in one path.
constexpr int MostLinks = 40;

std::string Join(const std::string& folder, std::string_view name)
{
    std::string joined = folder;
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    return joined.append(name);
}

// The names of a path, last first, on top of what is still to walk: a link's target is walked
// before the rest of the path it stood in.
void PushNames(std::vector<std::string>& toWalk, std::string_view path)
{
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            names.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    toWalk.insert(toWalk.end(), names.rbegin(), names.rend());
}

// Up one folder from a path that holds no link, where the parent is the path without its last name.
void Up(std::string& walked)
{
    const std::size_t slash = walked.rfind('/');
    if (walked == "/")
        return;
    if (walked == "." || walked == ".." || walked.substr(slash + 1) == "..") {
        walked = Join(walked, "..");
        return;
    }
    walked = slash == 0 ? "/" : walked.substr(0, slash);
}

} // namespace

bool MayFollow(uid_t follower, uid_t linkOwner, uid_t folderOwner, mode_t folderMode) noexcept
{
    const bool shared = (folderMode & S_ISVTX) != 0 && (folderMode & S_IWOTH) != 0;
    return !shared || linkOwner == follower || linkOwner == folderOwner;
}

FollowedPath FollowPath(const std::string& path)
{
    FollowedPath result;
    if (path.empty())
        return result;
    std::string walked = path.front() == '/' ? "/" : ".";
    std::vector<std::string> toWalk;
    PushNames(toWalk, path);
    int links = 0;
    while (!toWalk.empty()) {
        const std::string name = std::move(toWalk.back());
        toWalk.pop_back();
        if (name == ".")
            continue;
        if (name == "..") {
            Up(walked);
            continue;
        }
        const std::string next = Join(walked, name);
        struct stat entry {};
        if (lstat(next.c_str(), &entry) != 0) {
            // Not there (yet), or below what is not a folder: the rest, as written, is for the
            // file functions to make or refuse.
            walked = next;
            while (!toWalk.empty()) {
                walked = Join(walked, toWalk.back());
                toWalk.pop_back();
            }
            break;
        }
        if (!S_ISLNK(entry.st_mode)) {
            walked = next;
            continue;
        }
        if (++links > MostLinks) {
            result.error = ELOOP;
            break;
        }
        struct stat folder {};
        if (lstat(walked.c_str(), &folder) != 0) {
            result.error = errno;
            break;
        }
        if (!MayFollow(geteuid(), entry.st_uid, folder.st_uid, folder.st_mode)) {
            result.planted = next;
            result.plantedBy = entry.st_uid;
            break;
        }
        std::string target(static_cast<std::size_t>(entry.st_size > 0 ? entry.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(next.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
            result.error = n < 0 ? errno : ENAMETOOLONG;
            break;
        }
        target.resize(static_cast<std::size_t>(n));
        if (target.empty()) {
            result.error = ENOENT;
            break;
        }
        if (target.front() == '/')
            walked = "/";
        PushNames(toWalk, target);
    }
    result.path = std::move(walked);
    return result;
}

std::string PlantedReason(const FollowedPath& followed)
{
    return "will not write through another user's link, " + followed.planted + " (user " +
           std::to_string(followed.plantedBy) + "'s, in a folder that others may write)";
}

} // namespace forms::posix
