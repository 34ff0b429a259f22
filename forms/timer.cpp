#include "forms/timer.h"

#include "forms/form.h"

#include <utility>

namespace forms {

Timer::Timer(Form& owner, std::uint32_t interval, std::function<void()> handler)
    : owner_(owner), interval_(interval), handler_(std::move(handler))
{
    owner.AddTimer(*this);
}

Timer::~Timer()
{
    if (ended_)
        *ended_ = true;
    owner_.RemoveTimer(*this);
}

namespace {

void Call(const std::function<void()>& handler) noexcept
{
    try {
        if (handler)
            handler();
    } catch (...) {
        // An error leaving an event handler ends only that handler.
    }
}

} // namespace

void Timer::Raise() noexcept
{
    if (running_) {  // raised again from inside its own handler, through DoEvents
        Call(*running_);
        return;
    }
    bool ended = false;
    std::function<void()> handler = std::move(handler_);
    running_ = &handler;
    ended_ = &ended;
    Call(handler);
    if (ended)
        return;  // the timer is gone: only the handler here is left, and it goes now
    running_ = nullptr;
    ended_ = nullptr;
    handler_ = std::move(handler);
}

} // namespace forms
