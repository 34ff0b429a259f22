#include "forms/null/null_platform.h"
#include "forms/posix/planted_links.h"
#include "temp_folder.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

// The settings file functions against files that are not what they should be: the profile
// functions' other tests cover well-formed ones. Where permissions matter, ctest also runs these
// as an ordinary user; as root those cases are skipped.
namespace {

namespace fs = std::filesystem;

const std::string Plain = "[s]\r\nk=1\r\n";
const std::string Written = "[s]\r\nk=2\r\n";

struct Folder {
    TempFolder temp;
    std::string path = fs::path(temp.Path()).string();
    std::string ini = path + "Glimmerkin.ini";

    std::string At(const std::string& name) const { return path + name; }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::optional<std::string> Contents(const std::string& name) const
    {
        const std::wstring wide = fs::path(At(name)).wstring();
        return FileExists(wide) ? std::optional<std::string>(ReadFileBytes(wide)) : std::nullopt;
    }
    void Put(const std::string& name, const std::string& bytes) const { WriteFileBytes(fs::path(At(name)).wstring(), bytes); }
};

bool IsRoot()
{
    return geteuid() == 0;
}

// Runs the call; should it wait on a FIFO, opening the FIFO's other end after two seconds
// sets it free, so that a fault shows as a slow call instead of a test that never ends.
template <class Call>
std::chrono::milliseconds Timed(const std::string& fifo, Call call)
{
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!done) {
            const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    call();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    done = true;
    rescue.join();
    return took;
}

TEST(ProfileFiles, WhatIsNotARegularFileReadsAsAbsentIsRefusedAndIsNeverWaitedOn)
{
    const struct {
        const char* what;
        const char* name;  // what the settings path is
    } cases[] = {
        {"a FIFO", "Glimmerkin.ini"},
        {"a link to a FIFO", "link.ini"},
    };
    for (const auto& c : cases) {
        const Folder folder;
        ASSERT_EQ(mkfifo(folder.ini.c_str(), 0600), 0);
        ASSERT_EQ(symlink("Glimmerkin.ini", folder.At("link.ini").c_str()), 0);
        const std::string path = folder.At(c.name);
        char buffer[16] = "#";
        DWORD n = 99;
        const auto read = Timed(folder.ini, [&] { n = GetPrivateProfileStringA("s", "k", "dflt", buffer, sizeof buffer, path.c_str()); });
        EXPECT_LT(read.count(), 1000) << c.what << ": the read waited";
        EXPECT_EQ(n, 4u) << c.what;
        EXPECT_EQ(std::string(buffer), "dflt") << c.what;
        BOOL written = TRUE;
        testing::internal::CaptureStderr();
        const auto write = Timed(folder.ini, [&] { written = WritePrivateProfileStringA("s", "k", "2", path.c_str()); });
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_LT(write.count(), 1000) << c.what << ": the write waited";
        EXPECT_FALSE(written) << c.what;
        EXPECT_NE(said.find(folder.ini + ": not a regular file"), std::string::npos) << c.what << ": " << said;
        struct stat status {};
        ASSERT_EQ(lstat(folder.ini.c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << c.what;
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"Glimmerkin.ini", "link.ini"})) << c.what;
    }
}

struct LinkCase {
    const char* what;
    std::function<void(const Folder&)> make;
    BOOL result;
    bool link;                                                   // whether the settings path stays a link
    std::vector<std::string> names;                              // what the folder holds after
    std::vector<std::pair<std::string, std::string>> contents;  // files and what they hold
};

TEST(ProfileFiles, AWriteGoesThroughLinksToTheirEndAndIntoAFileWithOtherNames)
{
    const LinkCase cases[] = {
        {"a dangling link: its target is made",
         [](const Folder& f) { ASSERT_EQ(symlink("target.ini", f.ini.c_str()), 0); },
         TRUE, true, {"Glimmerkin.ini", "target.ini"}, {{"target.ini", "[s]\r\nk=2\r\n"}}},
        {"a dangling link into a folder beside",
         [](const Folder& f) {
             ASSERT_EQ(mkdir(f.At("sub").c_str(), 0755), 0);
             ASSERT_EQ(symlink("sub/target.ini", f.ini.c_str()), 0);
         },
         TRUE, true, {"Glimmerkin.ini", "sub"}, {{"sub/target.ini", "[s]\r\nk=2\r\n"}}},
        {"a dangling link with an absolute target",
         [](const Folder& f) { ASSERT_EQ(symlink(f.At("target.ini").c_str(), f.ini.c_str()), 0); },
         TRUE, true, {"Glimmerkin.ini", "target.ini"}, {{"target.ini", "[s]\r\nk=2\r\n"}}},
        {"a chain of links, relative from each link's folder",
         [](const Folder& f) {
             ASSERT_EQ(mkdir(f.At("sub").c_str(), 0755), 0);
             ASSERT_EQ(symlink("sub/middle.ini", f.ini.c_str()), 0);
             ASSERT_EQ(symlink("end.ini", f.At("sub/middle.ini").c_str()), 0);
             f.Put("sub/end.ini", Plain);
         },
         TRUE, true, {"Glimmerkin.ini", "sub"}, {{"sub/end.ini", "[s]\r\nk=2\r\n"}}},
        {"a loop of links is refused",
         [](const Folder& f) {
             ASSERT_EQ(symlink("other.ini", f.ini.c_str()), 0);
             ASSERT_EQ(symlink("Glimmerkin.ini", f.At("other.ini").c_str()), 0);
         },
         FALSE, true, {"Glimmerkin.ini", "other.ini"}, {}},
        {"a file with another hard link: both names see the change",
         [](const Folder& f) {
             f.Put("Glimmerkin.ini", "; longer than what replaces it\r\n" + Plain);
             ASSERT_EQ(link(f.ini.c_str(), f.At("other.ini").c_str()), 0);
         },
         TRUE, false, {"Glimmerkin.ini", "other.ini"},
         {{"Glimmerkin.ini", "; longer than what replaces it\r\n[s]\r\nk=2\r\n"},
          {"other.ini", "; longer than what replaces it\r\n[s]\r\nk=2\r\n"}}},
    };
    for (const LinkCase& c : cases) {
        const Folder folder;
        c.make(folder);
        struct stat before {};
        lstat(folder.ini.c_str(), &before);
        EXPECT_EQ(WritePrivateProfileStringA("s", "k", "2", folder.ini.c_str()), c.result) << c.what;
        EXPECT_EQ(folder.Names(), c.names) << c.what;
        for (const auto& [name, bytes] : c.contents)
            EXPECT_EQ(folder.Contents(name), bytes) << c.what << ": " << name;
        struct stat after {};
        ASSERT_EQ(lstat(folder.ini.c_str(), &after), 0) << c.what;
        EXPECT_EQ(S_ISLNK(after.st_mode), c.link) << c.what;
        if (!c.link) {
            EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": the file was replaced, not written";
        }
    }
}

TEST(ProfileFiles, AFileTheUserMayNotWriteIsRefusedAndSaysSo)
{
    if (IsRoot())
        GTEST_SKIP() << "permission bits do not stop root; ctest runs this as an ordinary user";
    const Folder folder;
    folder.Put("Glimmerkin.ini", Plain);
    ASSERT_EQ(chmod(folder.ini.c_str(), 0444), 0);
    testing::internal::CaptureStderr();
    const BOOL written = WritePrivateProfileStringA("s", "k", "2", folder.ini.c_str());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    EXPECT_EQ(folder.Contents("Glimmerkin.ini"), Plain);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Glimmerkin.ini"});
    EXPECT_NE(said.find("cannot write " + folder.ini + ": Permission denied"), std::string::npos) << said;
}

TEST(ProfileFiles, AFailedWriteNamesThePathAndTheReasonOnStderr)
{
    const Folder folder;
    const std::string missing = folder.At("missing/Glimmerkin.ini");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "1", missing.c_str()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(": cannot write " + missing + ": No such file or directory\n"), std::string::npos) << said;
    // Success says nothing.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "1", folder.ini.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A save as the program makes it: each folder on the way made from the top, then two keys
// written. What failed is said once, in one line that names the file and the folder's own reason,
// and the same line is shown on screen; the folders' failures say nothing of their own.
TEST(ProfileFiles, ASaveWhoseFoldersCannotBeMadeSaysOneLineAndShowsIt)
{
    const Folder folder;
    folder.Put("plain", Plain);
    struct Case {
        const char* what;
        std::string unmade;  // the uppermost folder that cannot be made
        std::string reason;
    };
    const Case cases[] = {
        {"beneath a file", folder.At("plain/glimmerkin"), "Not a directory"},
        {"beneath a folder not there", folder.At("gone/glimmerkin"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forms::null::Reset();
        const std::string ini = c.unmade + "/deeper/Glimmerkin.ini";
        testing::internal::CaptureStderr();
        EXPECT_FALSE(CreateDirectoryA(c.unmade.c_str(), nullptr));
        EXPECT_FALSE(CreateDirectoryA((c.unmade + "/deeper").c_str(), nullptr));
        EXPECT_FALSE(WritePrivateProfileStringA("s", "Top", "1", ini.c_str()));
        EXPECT_FALSE(WritePrivateProfileStringA("s", "Left", "2", ini.c_str()));
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string line = "cannot write " + ini + ": cannot make the folder " + c.unmade + ": " + c.reason;
        EXPECT_EQ(said, std::string(program_invocation_short_name) + ": " + line + "\n");
        EXPECT_EQ(forms::null::ShownAlerts(), std::vector<std::string>{line});
    }
    // A folder made since: a later failure is the file's own.
    forms::null::Reset();
    ASSERT_TRUE(CreateDirectoryA(folder.At("made").c_str(), nullptr));
    const std::string missing = folder.At("made/gone/Glimmerkin.ini");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "1", missing.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write " + missing + ": No such file or directory\n"),
              std::string::npos);
    EXPECT_EQ(forms::null::ShownAlerts().size(), 1u);
}

// A tmpfs of its own, small enough to fill: a disk really full, as a file size limit cannot show
// for room reserved ahead of a write.
class SmallDisk {
public:
    SmallDisk()
    {
        mkdir(path_.c_str(), 0755);
        if (mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0)
            mounted_ = true;
        else
            error_ = errno;
    }
    ~SmallDisk()
    {
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    std::string Why() const { return std::strerror(error_); }
    std::string At(const std::string& name) const { return path_ + "/" + name; }
    // Takes what room is left with a file of its own, until Free.
    void Fill() const
    {
        const int fd = open(At("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const std::string chunk(4096, 'f');
        while (fd >= 0 && write(fd, chunk.data(), chunk.size()) > 0) {
        }
        close(fd);
    }
    void Free() const { unlink(At("filler").c_str()); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    TempFolder temp_;  // outlives the mount
    std::string path_ = fs::path(temp_.Path()).string() + "disk";
    bool mounted_ = false;
    int error_ = 0;
};

std::string Contents(const std::string& path)
{
    return ReadFileBytes(fs::path(path).wstring());
}

TEST(ProfileFiles, AFullDiskLeavesTheOldTextWholeUnderEveryName)
{
    // Nearly a page of its own, so that a new text a little longer still fits in it.
    const std::string before = "; " + std::string(3000, '-') + "\r\n[s]\r\nk=1500\r\nj=3000\r\n";
    const struct {
        const char* what;
        bool linked;        // with a second hard link, so written in place
        std::size_t value;  // the length of k's new value
        BOOL result;        // on the full disk
    } cases[] = {
        {"a linked file that needs more room than is left", true, 3 * 4096, FALSE},
        {"a linked file whose new text fits in its own pages", true, 500, TRUE},
        {"a file of one name, replaced whole or not at all", false, 3 * 4096, FALSE},
    };
    for (const auto& c : cases) {
        const SmallDisk disk;
        if (!disk.Mounted())
            GTEST_SKIP() << "mounting a small tmpfs needs root: " << disk.Why();
        const std::string ini = disk.At("Glimmerkin.ini");
        WriteFileBytes(fs::path(ini).wstring(), before);
        std::vector<std::string> names{"Glimmerkin.ini", "filler"};
        if (c.linked) {
            ASSERT_EQ(link(ini.c_str(), disk.At("other.ini").c_str()), 0);
            names.push_back("other.ini");
        }
        std::sort(names.begin(), names.end());
        const std::string value(c.value, '7');
        const std::string after = "; " + std::string(3000, '-') + "\r\n[s]\r\nk=" + value + "\r\nj=3000\r\n";
        disk.Fill();

        testing::internal::CaptureStderr();
        const BOOL written = WritePrivateProfileStringA("s", "k", value.c_str(), ini.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, c.result) << c.what;
        const std::string& expected = c.result ? after : before;
        EXPECT_EQ(Contents(ini), expected) << c.what;
        if (c.linked) {
            EXPECT_EQ(Contents(disk.At("other.ini")), expected) << c.what;
        }
        EXPECT_EQ(disk.Names(), names) << c.what << ": a temporary stayed";
        if (!c.result) {
            EXPECT_NE(said.find("cannot write " + ini + ": No space left on device"), std::string::npos)
                << c.what << ": " << said;
        }

        // With room again, the write goes through.
        disk.Free();
        EXPECT_TRUE(WritePrivateProfileStringA("s", "k", value.c_str(), ini.c_str())) << c.what;
        EXPECT_EQ(Contents(ini), after) << c.what;
        if (c.linked) {
            EXPECT_EQ(Contents(disk.At("other.ini")), after) << c.what;
        }
    }
}

// A process that has ended, whose id no temporary should outlive.
pid_t EndedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST(ProfileFiles, TheTemporariesOfWritersNoLongerRunningGoWithTheNextWrite)
{
    const Folder folder;
    folder.Put("Glimmerkin.ini", Plain);
    const std::string dead = std::to_string(EndedProcess());
    const std::string alive = std::to_string(getppid());
    const struct {
        std::string name;
        bool stays;
    } cases[] = {
        {"Glimmerkin.ini.~" + dead + "-1", false},
        {"Glimmerkin.ini.~" + dead + "-27", false},
        {"Glimmerkin.ini.~" + alive + "-1", true},  // a writer still at work
        {"Other.ini.~" + dead + "-1", true},        // another file's
        {"Glimmerkin.ini.~" + dead + "-x", true},   // not a name we make
        {"Glimmerkin.ini.~" + dead, true},
    };
    for (const auto& c : cases)
        folder.Put(c.name, "half");
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "2", folder.ini.c_str()));
    std::vector<std::string> expected{"Glimmerkin.ini"};
    for (const auto& c : cases)
        if (c.stays)
            expected.push_back(c.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.Names(), expected);
    EXPECT_EQ(folder.Contents("Glimmerkin.ini"), Written);
}

TEST(ProfileFiles, WritersKilledHalfwayLeaveNoTemporaryBehind)
{
    const Folder folder;
    folder.Put("Glimmerkin.ini", Plain);
    const std::string large(1 << 20, '7');
    std::mt19937 random(7);
    for (int i = 0; i < 100; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            WritePrivateProfileStringA("s", "k", large.c_str(), folder.ini.c_str());
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    // Made without a name, a file is named only for the moment before it takes the old one's
    // place: hardly a kill comes then.
    EXPECT_LE(folder.Names().size(), 1u + 3u);
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "2", folder.ini.c_str()));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Glimmerkin.ini"});
    EXPECT_EQ(folder.Contents("Glimmerkin.ini"), Written);
}

} // namespace

namespace links {

// The kernel's rule for links in shared folders, which the program keeps itself.
TEST(ProfileFiles, ALinkInAFolderAnyoneMayWriteIsFollowedOnlyForItsOwnerOrTheFoldersOwner)
{
    constexpr uid_t me = 1000, other = 1001, third = 1002;
    const struct {
        const char* what;
        uid_t follower, link, folderOwner;
        mode_t folderMode;
        bool followed;
    } cases[] = {
        {"another user's link in a sticky folder anyone may write, as /tmp", me, other, 0, 01777, false},
        {"...also in a folder of the follower's own", me, other, me, 01777, false},
        {"...and for root too", 0, other, third, 01777, false},
        {"the follower's own link there", me, me, 0, 01777, true},
        {"the folder's owner's link there", me, other, other, 01777, true},
        {"a folder anyone may write, not sticky", me, other, 0, 0777, true},
        {"a sticky folder only its group may write", me, other, 0, 01775 & ~S_IWOTH, true},
        {"an ordinary folder", me, other, other, 0755, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::posix::MayFollow(c.follower, c.link, c.folderOwner, c.folderMode), c.followed) << c.what;
}

constexpr uid_t Nobody = 65534;

// A folder as /tmp is: sticky, and anyone may write to it. Links that the test makes are
// another user's, or the folder's owner's, as it chooses: which needs root.
struct SharedFolder {
    Folder folder;
    std::string shared = folder.At("shared");
    std::string victim = folder.At("victim.ini");  // the user's own, not to be touched
    std::string ini = shared + "/Glimmerkin.ini";

    SharedFolder()
    {
        mkdir(shared.c_str(), 0755);
        chmod(shared.c_str(), 01777);
        chmod(folder.path.c_str(), 0755);
        folder.Put("victim.ini", "[s]\r\nk=victim\r\n");
    }
    void Link(const std::string& target, const std::string& at, uid_t owner) const
    {
        ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
        ASSERT_EQ(lchown(at.c_str(), owner, owner), 0) << at;
    }
};

std::string ReadK(const std::string& ini)
{
    char buffer[32] = "#";
    GetPrivateProfileStringA("s", "k", "absent", buffer, sizeof buffer, ini.c_str());
    return buffer;
}

TEST(ProfileFiles, AnotherUsersLinkInASharedFolderIsNeitherReadNorWrittenThrough)
{
    if (!IsRoot())
        GTEST_SKIP() << "a link of another user's can be made only by root; ctest runs this as root too";
    const uid_t me = geteuid();
    const struct {
        const char* what;
        std::function<void(const SharedFolder&)> plant;
        std::string planted;  // the link refused, relative to the test's folder; empty: followed
        std::string through;  // where the value is read and written when followed
        std::string ini = "shared/Glimmerkin.ini";  // what the program is given
    } cases[] = {
        {"the settings file another user's link",
         [](const SharedFolder& f) { f.Link(f.victim, f.ini, Nobody); }, "shared/Glimmerkin.ini", ""},
        {"the settings folder another user's link",
         [](const SharedFolder& f) {
             f.Link(f.folder.path, f.shared + "/settings", Nobody);
         },
         "shared/settings", "", "shared/settings/victim.ini"},
        {"a chain of links: one of the user's own, then another user's in the shared folder",
         [](const SharedFolder& f) {
             f.Link(f.victim, f.shared + "/hop.ini", Nobody);
             ASSERT_EQ(symlink((f.shared + "/hop.ini").c_str(), f.folder.At("mine.ini").c_str()), 0);
         },
         "shared/hop.ini", "", "mine.ini"},
        {"the user's own link", [me](const SharedFolder& f) { f.Link(f.victim, f.ini, me); }, "", "victim.ini"},
        {"the user's own link, relative, up a folder and down again",
         [me](const SharedFolder& f) { f.Link("./../shared/../victim.ini", f.ini, me); }, "", "victim.ini"},
        {"a link of the folder's owner",
         [](const SharedFolder& f) {
             ASSERT_EQ(chown(f.shared.c_str(), Nobody, Nobody), 0);
             f.Link(f.victim, f.ini, Nobody);
         },
         "", "victim.ini"},
        {"another user's link in a folder that is not sticky",
         [](const SharedFolder& f) {
             ASSERT_EQ(chmod(f.shared.c_str(), 0777), 0);
             f.Link(f.victim, f.ini, Nobody);
         },
         "", "victim.ini"},
        {"another user's link, reached through the user's own in the shared folder, in a folder not shared",
         [me](const SharedFolder& f) {
             ASSERT_EQ(mkdir(f.folder.At("plain").c_str(), 0755), 0);
             f.Link(f.victim, f.folder.At("plain/theirs.ini"), Nobody);
             f.Link(f.folder.At("plain/theirs.ini"), f.ini, me);
         },
         "", "victim.ini"},
    };
    for (const auto& c : cases) {
        const SharedFolder f;
        c.plant(f);
        const std::string ini = f.folder.At(c.ini);
        EXPECT_EQ(ReadK(ini), c.planted.empty() ? "victim" : "absent") << c.what;
        testing::internal::CaptureStderr();
        const BOOL written = WritePrivateProfileStringA("s", "k", "2", ini.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        if (c.planted.empty()) {
            EXPECT_TRUE(written) << c.what;
            EXPECT_EQ(f.folder.Contents(c.through), Written) << c.what;
            EXPECT_EQ(said, "") << c.what;
        } else {
            EXPECT_FALSE(written) << c.what;
            EXPECT_EQ(f.folder.Contents("victim.ini"), "[s]\r\nk=victim\r\n") << c.what;
            EXPECT_NE(said.find("cannot write " + ini + ": will not write through another user's link, " +
                                f.folder.At(c.planted) + " (user 65534's, in a folder that others may write)\n"),
                      std::string::npos)
                << c.what << ": " << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
        }
        const std::string link = c.planted.empty() ? c.ini : c.planted;
        struct stat status {};
        EXPECT_EQ(lstat(f.folder.At(link).c_str(), &status), 0) << c.what;
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << c.what << ": the link was replaced";
    }
}

TEST(ProfileFiles, NoFolderIsMadeThroughAnotherUsersLink)
{
    if (!IsRoot())
        GTEST_SKIP() << "a link of another user's can be made only by root; ctest runs this as root too";
    const SharedFolder f;
    ASSERT_EQ(mkdir(f.folder.At("theirs").c_str(), 0777), 0);
    f.Link(f.folder.At("theirs"), f.shared + "/config", Nobody);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CreateDirectoryA((f.shared + "/config/glimmerkin").c_str(), nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the write that follows says why";
    EXPECT_FALSE(fs::exists(f.folder.At("theirs/glimmerkin")));
    // Through the user's own link, as before.
    ASSERT_EQ(symlink(f.folder.At("theirs").c_str(), (f.shared + "/mine").c_str()), 0);
    EXPECT_TRUE(CreateDirectoryA((f.shared + "/mine/glimmerkin").c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(f.folder.At("theirs/glimmerkin")));
}

} // namespace links
