#pragma once
#include <cstdint>
#include <functional>

namespace forms {

class Form;

// A timer control of a form: it starts with the form's loading (at once when the form is loaded
// already) and raises its event every `interval` milliseconds through the message loop until it
// or the program ends. It must not outlive its form.
class Timer {
public:
    Timer(Form& owner, std::uint32_t interval, std::function<void()> handler);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    std::uint32_t Interval() const noexcept { return interval_; }
    void Raise() noexcept;

private:
    friend class Form;
    Form& owner_;
    std::uint32_t interval_;
    std::uintptr_t id_ = 0;  // the form's number for it, never 0
    // While the handler runs it lives on the stack, so that a handler that ends its own timer
    // (with its form, say) does not pull the code it runs from under itself.
    std::function<void()>* running_ = nullptr;
    bool* ended_ = nullptr;
    std::function<void()> handler_;
};

} // namespace forms
