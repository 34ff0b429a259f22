#pragma once
#include <cstdint>
#include <functional>

namespace forms {

class Form;

// A timer control of a form: it starts with the form's loading and raises its event every
// `interval` milliseconds through the message loop until the program ends.
class Timer {
public:
    Timer(Form& owner, std::uint32_t interval, std::function<void()> handler);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    std::uint32_t Interval() const noexcept { return interval_; }
    void Raise() noexcept;

private:
    std::uint32_t interval_;
    std::function<void()> handler_;
};

} // namespace forms
