#pragma once
// sd-bus, loaded from libsystemd only when a Wayland session asks for the compositor's pointer:
// an X11 session maps none of libsystemd's pages, nor those of the libraries it loads itself.
#include <systemd/sd-bus.h>

#include <string>

namespace forms::dbus {

struct SdBus {
#define FORMS_SD_BUS_FUNCTIONS(F)                                                                            \
    F(sd_bus_open_user) F(sd_bus_is_ready) F(sd_bus_wait) F(sd_bus_set_method_call_timeout) F(sd_bus_call_method) F(sd_bus_add_match)       \
    F(sd_bus_add_object) F(sd_bus_request_name) F(sd_bus_process) F(sd_bus_get_fd) F(sd_bus_get_events)    \
    F(sd_bus_flush_close_unref) F(sd_bus_close_unref) F(sd_bus_slot_unref) F(sd_bus_error_free) F(sd_bus_error_set)              \
    F(sd_bus_message_unref) F(sd_bus_message_read) F(sd_bus_message_read_basic) F(sd_bus_message_peek_type) \
    F(sd_bus_message_at_end) F(sd_bus_message_enter_container) F(sd_bus_message_exit_container)           \
    F(sd_bus_message_skip) F(sd_bus_message_get_sender) F(sd_bus_message_is_method_call)                  \
    F(sd_bus_reply_method_return)
#define FORMS_SD_BUS_MEMBER(name) decltype(&::name) name = nullptr;
    FORMS_SD_BUS_FUNCTIONS(FORMS_SD_BUS_MEMBER)
#undef FORMS_SD_BUS_MEMBER
};

// Loaded once and kept for the process's life; null, with the reason, when it cannot be.
const SdBus* LoadSdBus(std::string& failure) noexcept;

} // namespace forms::dbus
