// The application and the screen as the X11 backend finds them.
#include "support.h"

namespace {

using namespace x11test;

// ---- The application ----

std::string ThisExe()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

struct Report {
    std::string path, exeName, prevInstance;
};

// Runs `exe` as a probe with the environment changed as given.
Report RunProbe(const std::string& exe, const std::vector<std::pair<std::string, std::optional<std::string>>>& changes = {})
{
    const TempFolder folder;
    const std::string file = forms::ToAnsi(folder.File(L"report.txt"));
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        const std::string variable = *v;
        const std::string name = variable.substr(0, variable.find('='));
        if (std::none_of(changes.begin(), changes.end(), [&](const auto& c) { return c.first == name; }))
            variables.push_back(variable);
    }
    for (const auto& [name, value] : changes)
        if (value)
            variables.push_back(name + "=" + *value);
    variables.push_back(std::string(ProbeVariable) + "=" + file);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = exe;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        ADD_FAILURE() << "cannot start " << exe;
        return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the probe failed";
    const std::string text = ReadFileBytes(forms::FromAnsi(file));
    const std::size_t first = text.find('\n'), second = text.find('\n', first + 1);
    if (second == std::string::npos) {
        ADD_FAILURE() << "no report: " << text;
        return {};
    }
    const std::size_t third = text.find('\n', second + 1);
    return {text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1, third - second - 1)};
}

// A copy of this program under another path: a hard link where it can be, else a copy.
void PlaceCopy(const std::filesystem::path& copy)
{
    std::error_code error;
    std::filesystem::create_hard_link(ThisExe(), copy, error);
    if (error)
        std::filesystem::copy_file(ThisExe(), copy);
}

TEST(X11Application, PathAndEXENameComeFromTheExecutablesOwnPath)
{
    const TempFolder folder;
    const std::string base = forms::ToAnsi(folder.Path());
    std::filesystem::create_directory(base + "a folder.with dots");
    const struct {
        std::string file, path, exeName;
    } cases[] = {
        {base + "a folder.with dots/my.tool v2.bin", base + "a folder.with dots", "my.tool v2"},
        {base + "glimmerkin", base.substr(0, base.size() - 1), "glimmerkin"},
        {base + "gr\xc3\xbc\xc3\x9f" "e", base.substr(0, base.size() - 1), "gr\xc3\xbc\xc3\x9f" "e"},
    };
    for (const auto& c : cases) {
        PlaceCopy(c.file);
        const Report report = RunProbe(c.file);
        EXPECT_EQ(report.path, c.path);
        EXPECT_EQ(report.exeName, c.exeName);
    }

    const std::string self = ThisExe();
    EXPECT_EQ(forms::ToAnsi(forms::App.Path()), self.substr(0, self.rfind('/')));
    EXPECT_EQ(forms::ToAnsi(forms::App.EXEName()), self.substr(self.rfind('/') + 1)) << "no extension to drop";
}

// Everything about the instance lock of this program's name happens in this one test, with a
// runtime folder of its own, so that test processes running side by side cannot disturb it.
TEST(X11Application, PrevInstanceIsTrueOnlyWhileAnotherCopyOfTheSameNameRuns)
{
    const TempFolder runtime;
    std::string runtimePath = forms::ToAnsi(runtime.Path());
    runtimePath.pop_back();
    const ScopedVariable variable("XDG_RUNTIME_DIR", runtimePath);

    EXPECT_FALSE(forms::App.PrevInstance());
    EXPECT_FALSE(forms::App.PrevInstance());
    EXPECT_EQ(RunProbe(ThisExe()).prevInstance, "1");

    // The name counts, not the folder, nor the case of its letters.
    const TempFolder elsewhere;
    const std::string upper = forms::ToAnsi(elsewhere.File(forms::UpperCase(forms::App.EXEName())));
    PlaceCopy(upper);
    EXPECT_EQ(RunProbe(upper).prevInstance, "1");
    const std::string other = forms::ToAnsi(elsewhere.File(L"another-program"));
    PlaceCopy(other);
    EXPECT_EQ(RunProbe(other).prevInstance, "0");

    // Without a runtime folder the lock lies in a folder of the user's own in the temporary
    // folder (TMPDIR, else /tmp), which a folder others may write to cannot stand in for.
    const std::string probeName = "forms-probe-" + std::to_string(getpid());
    const std::string probe = forms::ToAnsi(elsewhere.File(forms::FromAnsi(probeName)));
    PlaceCopy(probe);
    const char* temporary = std::getenv("TMPDIR");
    const std::string lockFolder = std::string(temporary && temporary[0] == '/' ? temporary : "/tmp") + "/" +
        probeName + "-" + std::to_string(getuid());
    std::filesystem::remove_all(lockFolder);
    EXPECT_EQ(RunProbe(probe, {{"XDG_RUNTIME_DIR", std::nullopt}}).prevInstance, "0");
    struct stat status {};
    ASSERT_EQ(lstat(lockFolder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, getuid());
    chmod(lockFolder.c_str(), 0777);
    EXPECT_EQ(RunProbe(probe, {{"XDG_RUNTIME_DIR", std::nullopt}}).prevInstance, "error");
    std::filesystem::remove_all(lockFolder);

    EXPECT_FALSE(forms::App.PrevInstance()) << "the answer holds for the whole run";
}

TEST(X11Screen, MeasuresThePrimaryMonitorInTwips)
{
    EXPECT_EQ(forms::Screen.TwipsPerPixelX(), 15);
    EXPECT_EQ(forms::Screen.TwipsPerPixelY(), 15);
    // The test server has one monitor, as large as its screen.
    const int screen = DefaultScreen(Server());
    EXPECT_EQ(forms::Screen.Width(), static_cast<float>(DisplayWidth(Server(), screen)) * 15);
    EXPECT_EQ(forms::Screen.Height(), static_cast<float>(DisplayHeight(Server(), screen)) * 15);
}

} // namespace
