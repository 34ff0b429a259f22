#include "forms/posix/planted_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace forms::posix {

namespace {

// The kernel's own limit on links followed in one path.
constexpr int MostLinks = 40;

std::string Join(const std::string& folder, const std::string& name)
{
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Up one folder from a path that holds no link, where the parent is the path without its last name.
void Up(std::string& walked)
{
    const std::size_t slash = walked.rfind('/');
    if (walked == "/")
        return;
    if (walked == "." || walked == ".." || walked.compare(slash + 1, std::string::npos, "..") == 0)
        walked = Join(walked, "..");
    else
        walked.resize(slash == 0 ? 1 : slash);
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
    // What is still to walk: a link's target goes before the rest of the path it stood in.
    std::string rest = path;
    int links = 0;
    for (;;) {
        const std::size_t start = rest.find_first_not_of('/');
        if (start == std::string::npos)
            break;
        const std::size_t end = rest.find('/', start);
        const std::string name = rest.substr(start, end - start);
        rest.erase(0, end);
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
            walked = next + rest;
            break;
        }
        if (!S_ISLNK(entry.st_mode)) {
            walked = next;
            continue;
        }
        struct stat folder {};
        if (++links > MostLinks || lstat(walked.c_str(), &folder) != 0) {
            result.error = links > MostLinks ? ELOOP : errno;
            break;
        }
        if (!MayFollow(geteuid(), entry.st_uid, folder.st_uid, folder.st_mode)) {
            result.planted = next;
            result.plantedBy = entry.st_uid;
            break;
        }
        std::string target(static_cast<std::size_t>(entry.st_size > 0 ? entry.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(next.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
            result.error = n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG;
            break;
        }
        target.resize(static_cast<std::size_t>(n));
        if (target.front() == '/')
            walked = "/";
        rest = target + rest;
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
