#pragma once
// Paths followed through their links by the program itself, with the rule the kernel keeps for
// links in shared folders (fs.protected_symlinks), which a link resolved by hand would bypass and
// which a system may have turned off.
#include <sys/types.h>

#include <string>

namespace forms::posix {

// Whether `follower` may follow a link owned by `linkOwner` that sits in a folder of that owner
// and mode: in a folder that is sticky and that anyone may write (as /tmp), only a link of the
// follower's own or of the folder's owner; anywhere else, any link.
bool MayFollow(uid_t follower, uid_t linkOwner, uid_t folderOwner, mode_t folderMode) noexcept;

struct FollowedPath {
    // The path with every link in it followed, judged at each step by the folder it sits in; what
    // does not exist yet is kept as written.
    std::string path;
    // A link that must not be followed, and its owner; empty when there is none.
    std::string planted;
    uid_t plantedBy = 0;
    // errno when the path cannot be followed (a loop of links, a link unreadable); else 0.
    int error = 0;
};
FollowedPath FollowPath(const std::string& path);

// What a refused link is said to be, after "cannot write PATH: ".
std::string PlantedReason(const FollowedPath& followed);

} // namespace forms::posix
