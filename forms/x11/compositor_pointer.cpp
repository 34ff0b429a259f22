#include "backend.h"

#include "forms/platform/program.h"
#include "forms/platform/report.h"
#include "forms/platform/text.h"
#include "forms/posix/data_folder.h"
#include "forms/wayland_session.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace forms::x11 {

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Set by the handler before it writes the pipe: each pass reads the pipe only when it is set,
// not once more every tick.
volatile std::sig_atomic_t caught = 0;
constexpr char ScriptFile[] = "glimmerkin-pointer.js";

// KWin reads the script as the user: one that another user could have written is not handed on.
bool Trusted(const std::string& path)
{
    struct stat s {};
    return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) && (s.st_uid == 0 || s.st_uid == geteuid()) &&
           (s.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Installed, in the program's data folder; a portable copy or a build, beside the program.
std::string KWinScript()
{
    std::wstring exe;
    try {
        exe = platform::ExecutableFile();
    } catch (...) {
        return {};
    }
    const std::size_t slash = exe.rfind(L'/') + 1;
    const std::wstring folder = exe.substr(0, slash);
    for (const std::wstring& place : {posix::DataFolder(folder, exe.substr(slash)), folder})
        if (const std::string path = ToAnsi(place) + ScriptFile; Trusted(path))
            return path;
    return {};
}

void OnEndingSignal(int signal)
{
    // Only what a signal handler may call: the loop does the rest. The handler is reset by now,
    // so a second signal ends the program even where the loop is held.
    const unsigned char byte = static_cast<unsigned char>(signal);
    caught = 1;
    const int fd = State().compositor.wake[1];
    if (fd < 0 || write(fd, &byte, 1) != 1)
        raise(signal);
}

void CatchEndingSignals(CompositorLink& link)
{
    if (pipe2(link.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        link.wake[0] = link.wake[1] = -1;
        return;
    }
    for (const int signal : EndingSignals) {
        struct sigaction before {};
        sigaction(signal, nullptr, &before);
        if (before.sa_handler == SIG_IGN)
            continue;  // started to ignore it (nohup): it stays ignored
        struct sigaction action {};
        action.sa_handler = &OnEndingSignal;
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

void LetEndingSignalsGo(CompositorLink& link) noexcept
{
    for (const int signal : EndingSignals) {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        if (now.sa_handler == &OnEndingSignal)
            std::signal(signal, SIG_DFL);
    }
    for (int& fd : link.wake)
        if (fd >= 0)
            close(std::exchange(fd, -1));
}

void SayFallBack(const std::string& failure)
{
    platform::Say(failure + ": the eyes follow the pointer over X windows only");
}

} // namespace

void StartCompositorPointer(bool wayland)
{
    EndCompositorPointer();
    CompositorLink& link = State().compositor;
    link.decided = true;
    if (!wayland)
        return;
    PointerSource source = PointerSource::XWaylandOnly;
    std::string failure;
    link.pointer = dbus::CompositorPointer::Open(KWinScript(), source, failure);
    if (link.pointer && source == PointerSource::KWinScript)
        CatchEndingSignals(link);
    if (const auto notice = WaylandNotice(nullptr, "wayland", source))
        platform::Say(*notice);
    if (!failure.empty())
        SayFallBack(failure);
}

std::optional<Point> PushedPointer()
{
    const CompositorLink& link = State().compositor;
    if (!link.decided)
        StartCompositorPointer(State().waylandSession);
    if (!link.pointer || !link.pointer->Latest())
        return std::nullopt;
    try {
        const VirtualScreen& mapping = Mapping();
        // A tick allocates nothing: a desktop's few monitors on the stack.
        std::array<Rect, 16> monitors;
        std::size_t count = 0;
        for (const platform::Monitor& m : State().desktop->monitors) {
            if (count == monitors.size())
                break;
            const Point corner = mapping.ToServer(Point{m.area.left, m.area.top});
            const Point end = mapping.ToServer(Point{m.area.right, m.area.bottom});
            monitors[count++] = Rect{corner.x, corner.y, end.x, end.y};
        }
        return ToServer(*link.pointer->Latest(), std::span<const Rect>(monitors.data(), count));
    } catch (...) {
        return std::nullopt;
    }
}

bool CompositorTellsPointer() noexcept
{
    const CompositorLink& link = State().compositor;
    return link.pointer && link.pointer->Latest();
}

int CompositorDescriptors(pollfd* into, bool resting) noexcept
{
    const CompositorLink& link = State().compositor;
    int count = 0;
    if (link.pointer && link.pointer->Descriptor() >= 0) {
        const short events = link.pointer->Events();
        if (resting || (events & POLLOUT))
            into[count++] = pollfd{link.pointer->Descriptor(), static_cast<short>(events | POLLIN), 0};
    }
    if (link.wake[0] >= 0)
        into[count++] = pollfd{link.wake[0], POLLIN, 0};
    return count;
}

void HearCompositor() noexcept
{
    CompositorLink& link = State().compositor;
    unsigned char signal = 0;
    if (caught && link.wake[0] >= 0 && read(link.wake[0], &signal, 1) == 1) {
        EndCompositorPointer();
        raise(signal);  // its handler was reset when it was caught
        return;
    }
    if (!link.pointer)
        return;
    std::string failure;
    if (link.pointer->Hear(failure))
        State().timers.NoteChange();  // ends a rest, as a raw motion does
    if (!failure.empty()) {
        try {
            SayFallBack(failure);
        } catch (...) {
        }
    }
    if (!link.pointer->Live()) {
        link.pointer.reset();
        LetEndingSignalsGo(link);
        State().lastPointer.reset();
    }
}

void EndCompositorPointer() noexcept
{
    CompositorLink& link = State().compositor;
    if (link.pointer)
        link.pointer->Close();
    link.pointer.reset();
    LetEndingSignalsGo(link);
}

} // namespace forms::x11
