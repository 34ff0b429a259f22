#include "forms/timer.h"

#include "forms/form.h"

#include <utility>

namespace forms {

// The form starts its timers when it loads, each by its place in this list.
Timer::Timer(Form& owner, std::uint32_t interval, std::function<void()> handler)
    : interval_(interval), handler_(std::move(handler))
{
    owner.timers_.push_back(this);
}

void Timer::Raise() noexcept
{
    try {
        if (handler_)
            handler_();
    } catch (...) {
        // An error leaving an event handler ends only that handler.
    }
}

} // namespace forms
