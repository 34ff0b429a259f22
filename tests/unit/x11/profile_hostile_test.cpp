#include "temp_folder.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
