#include "compositor_pointer.h"
#include "session_bus.h"


#include <cstring>
#include <new>
#include <utility>

namespace forms::dbus {

namespace {

// A compositor that takes the connection and never answers must not hold the program: every
// call waits this long at most, once at the start and once at the end.
constexpr std::uint64_t CallMicroseconds = 300'000;

constexpr char KWinName[] = "org.kde.KWin";
constexpr char ShellName[] = "org.gnome.Shell";

// GNOME Shell's states of an extension (js/misc/extensionUtils.js): 1 is enabled.
constexpr double ShellExtensionEnabled = 1;

struct Message {
    const SdBus& sd;
    sd_bus_message* m = nullptr;
    ~Message() { sd.sd_bus_message_unref(m); }
};
struct Error {
    const SdBus& sd;
    sd_bus_error e{nullptr, nullptr, 0};
    ~Error() { sd.sd_bus_error_free(&e); }
};

// The unique name that owns `name` now; empty when none does or the bus does not say.
std::string NameOwner(const SdBus& sd, sd_bus* bus, const char* name)
{
    Error error{sd};
    Message reply{sd};
    if (sd.sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", &error.e, &reply.m, "s", name) < 0)
        return {};
    const char* owner = nullptr;
    if (sd.sd_bus_message_read(reply.m, "s", &owner) < 0 || !owner)
        return {};
    return owner;
}

// One of the numbers a script sends: JavaScript's numbers may come as any of D-Bus's.
bool ReadNumber(const SdBus& sd, sd_bus_message* m, std::int32_t& value)
{
    char type = 0;
    if (sd.sd_bus_message_peek_type(m, &type, nullptr) <= 0)
        return false;
    // Rounded by hand: the maths library would be one more to load for two instructions. NaN
    // and the infinities fail the comparison.
    const auto fits = [&value](double d) {
        if (!(d > -CompositorReach && d < CompositorReach))
            return false;
        value = static_cast<std::int32_t>(d < 0 ? d - 0.5 : d + 0.5);
        return true;
    };
    union {
        std::int32_t i;
        std::uint32_t u;
        std::int64_t x;
        std::uint64_t t;
        std::int16_t n;
        std::uint16_t q;
        std::uint8_t y;
        double d;
    } v{};
    switch (type) {
    case SD_BUS_TYPE_INT32: return sd.sd_bus_message_read_basic(m, type, &v.i) > 0 && fits(v.i);
    case SD_BUS_TYPE_UINT32: return sd.sd_bus_message_read_basic(m, type, &v.u) > 0 && fits(v.u);
    case SD_BUS_TYPE_INT64: return sd.sd_bus_message_read_basic(m, type, &v.x) > 0 && fits(static_cast<double>(v.x));
    case SD_BUS_TYPE_UINT64: return sd.sd_bus_message_read_basic(m, type, &v.t) > 0 && fits(static_cast<double>(v.t));
    case SD_BUS_TYPE_INT16: return sd.sd_bus_message_read_basic(m, type, &v.n) > 0 && fits(v.n);
    case SD_BUS_TYPE_UINT16: return sd.sd_bus_message_read_basic(m, type, &v.q) > 0 && fits(v.q);
    case SD_BUS_TYPE_BYTE: return sd.sd_bus_message_read_basic(m, type, &v.y) > 0 && fits(v.y);
    case SD_BUS_TYPE_DOUBLE: return sd.sd_bus_message_read_basic(m, type, &v.d) > 0 && fits(v.d);
    default: return false;
    }
}

// x, y, and the monitor's left, top, width and height (all four 0 where the compositor cannot
// say); or x and y alone.
std::optional<CompositorPosition> ReadPosition(const SdBus& sd, sd_bus_message* m)
{
    std::int32_t n[6] = {};
    if (!ReadNumber(sd, m, n[0]) || !ReadNumber(sd, m, n[1]))
        return std::nullopt;
    CompositorPosition p{{n[0], n[1]}, {}};
    if (sd.sd_bus_message_at_end(m, false) > 0)
        return p;
    for (int i = 2; i < 6; ++i)
        if (!ReadNumber(sd, m, n[i]))
            return std::nullopt;
    if (sd.sd_bus_message_at_end(m, false) <= 0)
        return std::nullopt;
    p.monitor = Rect{n[2], n[3], n[2] + n[4], n[3] + n[5]};
    if (!Plausible(p))
        return std::nullopt;
    return p;
}

// GNOME Shell's word on the extension: whether it is there, and enabled.
PointerSource ShellExtensionState(const SdBus& sd, sd_bus* bus)
{
    Error error{sd};
    Message reply{sd};
    const std::string uuid(ShellExtensionUuid);
    if (sd.sd_bus_call_method(bus, ShellName, "/org/gnome/Shell", "org.gnome.Shell.Extensions", "GetExtensionInfo",
                           &error.e, &reply.m, "s", uuid.c_str()) < 0)
        return PointerSource::ShellNoExtension;
    if (sd.sd_bus_message_enter_container(reply.m, SD_BUS_TYPE_ARRAY, "{sv}") <= 0)
        return PointerSource::ShellNoExtension;
    bool found = false;
    double state = 0;
    while (sd.sd_bus_message_enter_container(reply.m, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
        found = true;
        const char* key = nullptr;
        if (sd.sd_bus_message_read(reply.m, "s", &key) < 0)
            return PointerSource::ShellNoExtension;
        if (key && std::strcmp(key, "state") == 0) {
            if (sd.sd_bus_message_read(reply.m, "v", "d", &state) < 0)
                return PointerSource::ShellNoExtension;
        } else if (sd.sd_bus_message_skip(reply.m, "v") < 0) {
            return PointerSource::ShellNoExtension;
        }
        if (sd.sd_bus_message_exit_container(reply.m) < 0)
            return PointerSource::ShellNoExtension;
    }
    if (!found)
        return PointerSource::ShellNoExtension;
    return state == ShellExtensionEnabled ? PointerSource::ShellExtension : PointerSource::ShellExtensionOff;
}

bool CallKWin(const SdBus& sd, sd_bus* bus, const char* method, sd_bus_message** reply, const char* types, const char* a = nullptr,
              const char* b = nullptr)
{
    Error error{sd};
    return sd.sd_bus_call_method(bus, KWinName, "/Scripting", "org.kde.kwin.Scripting", method, &error.e, reply, types,
                              a, b) >= 0;
}

} // namespace

std::unique_ptr<CompositorPointer> CompositorPointer::Open(const std::string& kwinScript, PointerSource& source,
                                                           std::string& failure) noexcept
{
    source = PointerSource::XWaylandOnly;
    try {
        const SdBus* library = LoadSdBus(failure);
        if (!library)
            return nullptr;
        const SdBus& sd = *library;
        std::unique_ptr<CompositorPointer> p(new CompositorPointer);
        p->sd_ = library;
        // No session bus: XWayland's pointer alone, as in any other Wayland session.
        if (sd.sd_bus_open_user(&p->bus_) < 0) {
            p->bus_ = nullptr;
            return nullptr;
        }
        sd_bus* bus = p->bus_;
        sd.sd_bus_set_method_call_timeout(bus, CallMicroseconds);
        if (!Greeted(sd, bus, CallMicroseconds)) {
            failure = "the session bus does not answer";
            return nullptr;
        }
        // Who owns the compositor's name is known before anything can call the program.
        p->owner_ = NameOwner(sd, bus, KWinName);
        p->compositorName_ = KWinName;
        if (p->owner_.empty()) {
            p->owner_ = NameOwner(sd, bus, ShellName);
            p->compositorName_ = ShellName;
        }
        if (p->owner_.empty())
            return nullptr;
        const bool kwin = p->compositorName_ == KWinName;
        if (!kwin) {
            source = ShellExtensionState(sd, bus);
            // Without it, nothing will ever call; once installed, enabling it is enough.
            if (source == PointerSource::ShellNoExtension)
                return nullptr;
        }
        const std::string watch = "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                                  "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
                                  p->compositorName_ + "'";
        if (sd.sd_bus_add_object(bus, &p->object_, ProgramPath, &CompositorPointer::OnCall, p.get()) < 0 ||
            sd.sd_bus_add_match(bus, &p->ownerWatch_, watch.c_str(), &CompositorPointer::OnOwner, p.get()) < 0) {
            failure = "the session bus refused the program's object";
            source = PointerSource::XWaylandOnly;
            return nullptr;
        }
        if (const int r = sd.sd_bus_request_name(bus, ProgramName, 0); r < 0) {
            failure = std::string("cannot own ") + ProgramName + " on the session bus: " + std::strerror(-r);
            source = PointerSource::XWaylandOnly;
            return nullptr;
        }
        if (!kwin)
            return p;
        if (kwinScript.empty()) {
            failure = "no glimmerkin-pointer.js beside the program or in its share/glimmerkin for KWin";
            return nullptr;
        }
        // A script of a copy killed outright still runs under the same name: it goes first, so
        // that KWin never holds two.
        CallKWin(sd, bus, "unloadScript", nullptr, "s", KWinScriptName);
        Message loaded{sd};
        std::int32_t id = -1;
        if (!CallKWin(sd, bus, "loadScript", &loaded.m, "ss", kwinScript.c_str(), KWinScriptName) ||
            sd.sd_bus_message_read(loaded.m, "i", &id) < 0 || id < 0) {
            failure = "KWin did not load the script " + kwinScript;
            return nullptr;
        }
        p->scriptLoaded_ = true;
        if (!CallKWin(sd, bus, "start", nullptr, "")) {
            failure = "KWin did not start the script " + kwinScript;
            return nullptr;
        }
        source = PointerSource::KWinScript;
        return p;
    } catch (...) {
        failure = "no memory for the session bus";
        return nullptr;
    }
}

CompositorPointer::~CompositorPointer()
{
    Close();
}

void CompositorPointer::Close() noexcept
{
    if (!bus_)
        return;
    const SdBus& sd = *sd_;
    if (scriptLoaded_ && !owner_.empty())
        CallKWin(sd, bus_, "unloadScript", nullptr, "s", KWinScriptName);
    scriptLoaded_ = false;
    object_ = sd.sd_bus_slot_unref(object_);
    ownerWatch_ = sd.sd_bus_slot_unref(ownerWatch_);
    // Flushing waits for the greeting first, for as long as sd-bus allows it: not on a silent bus.
    bus_ = sd.sd_bus_is_ready(bus_) > 0 ? sd.sd_bus_flush_close_unref(bus_) : sd.sd_bus_close_unref(bus_);
    owner_.clear();
    latest_.reset();
}

int CompositorPointer::Descriptor() const noexcept
{
    return bus_ ? sd_->sd_bus_get_fd(bus_) : -1;
}

short CompositorPointer::Events() const noexcept
{
    const int events = bus_ ? sd_->sd_bus_get_events(bus_) : 0;
    return static_cast<short>(events > 0 ? events : 0);
}

bool CompositorPointer::Drop(std::string& failure, std::string reason) noexcept
{
    failure = std::move(reason);
    // Whatever ran in the compositor went with it.
    scriptLoaded_ = false;
    Close();
    return false;
}

bool CompositorPointer::Hear(std::string& failure) noexcept
{
    if (!bus_)
        return false;
    const SdBus& sd = *sd_;
    // A client that floods the program's object is read a while at a time, not for good.
    for (int i = 0; i < 1000; ++i) {
        const int r = sd.sd_bus_process(bus_, nullptr);
        if (r < 0)
            return Drop(failure, "lost the session bus");
        if (r == 0)
            break;
    }
    if (ownerGone_)
        return Drop(failure, compositorName_ + " left the session bus");
    return std::exchange(fresh_, false);
}

int CompositorPointer::OnCall(sd_bus_message* m, void* data, sd_bus_error* error)
{
    auto& self = *static_cast<CompositorPointer*>(data);
    const SdBus& sd = *self.sd_;
    if (!sd.sd_bus_message_is_method_call(m, ProgramInterface, "Moved"))
        return 0;
    const char* sender = sd.sd_bus_message_get_sender(m);
    if (!sender || self.owner_.empty() || self.owner_ != sender)
        return sd.sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "only the compositor tells where the pointer is");
    const std::optional<CompositorPosition> position = ReadPosition(sd, m);
    if (!position)
        return sd.sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no position");
    self.latest_ = position;
    self.fresh_ = true;
    return sd.sd_bus_reply_method_return(m, nullptr);
}

int CompositorPointer::OnOwner(sd_bus_message* m, void* data, sd_bus_error*)
{
    auto& self = *static_cast<CompositorPointer*>(data);
    const SdBus& sd = *self.sd_;
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (sd.sd_bus_message_read(m, "sss", &name, &before, &after) < 0 || !name || self.compositorName_ != name)
        return 0;
    if (!after || self.owner_ != after) {
        self.ownerGone_ = true;
        self.owner_.clear();
        self.latest_.reset();
    }
    return 0;
}

} // namespace forms::dbus
