#pragma once
// The pointer from the Wayland compositor's own shell over the session bus: KWin runs the
// program's script, GNOME Shell the program's extension, and either calls the program's object
// with each new position. Only the compositor's own connection is heeded. Knows nothing of X.
#include "forms/compositor_position.h"
#include "forms/wayland_session.h"
#include "sd_bus_library.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace forms::dbus {

// The program's name and object on the bus, which the script and the extension call.
inline constexpr char ProgramName[] = "net.tarvell.Glimmerkin";
inline constexpr char ProgramPath[] = "/net/tarvell/Glimmerkin";
inline constexpr char ProgramInterface[] = "net.tarvell.Glimmerkin.Pointer";
// The name the script runs under in KWin: one of them at a time.
inline constexpr char KWinScriptName[] = "glimmerkin-pointer";

class CompositorPointer {
public:
    // The session bus and the desktop's way to the pointer. Nothing when there is no bus or no
    // desktop that gives the pointer; `source` then says what was found, and `failure` what went
    // wrong, worth a line, if anything did.
    static std::unique_ptr<CompositorPointer> Open(const std::string& kwinScript, PointerSource& source,
                                                   std::string& failure) noexcept;
    ~CompositorPointer();
    CompositorPointer(const CompositorPointer&) = delete;
    CompositorPointer& operator=(const CompositorPointer&) = delete;

    // What the loop waits on while the connection lives; -1 once it has gone.
    int Descriptor() const noexcept;
    short Events() const noexcept;
    // Reads and answers what has come, without waiting. True when a new position came. Once the
    // bus or the compositor has gone, `failure` says so, once, and Live() is false.
    bool Hear(std::string& failure) noexcept;
    bool Live() const noexcept { return bus_ != nullptr && owner_.size() > 0; }
    const std::optional<CompositorPosition>& Latest() const noexcept { return latest_; }
    // Takes the script out of KWin and closes the connection: at the end, however it comes.
    void Close() noexcept;

private:
    CompositorPointer() = default;
    static int OnCall(sd_bus_message* m, void* self, sd_bus_error* error);
    static int OnOwner(sd_bus_message* m, void* self, sd_bus_error* error);
    bool Drop(std::string& failure, std::string reason) noexcept;

    const SdBus* sd_ = nullptr;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* object_ = nullptr;
    sd_bus_slot* ownerWatch_ = nullptr;
    std::string compositorName_;  // org.kde.KWin or org.gnome.Shell
    std::string owner_;           // the unique name that owns it: the only sender heeded
    bool scriptLoaded_ = false;
    bool fresh_ = false;
    bool ownerGone_ = false;
    std::optional<CompositorPosition> latest_;
};

} // namespace forms::dbus
