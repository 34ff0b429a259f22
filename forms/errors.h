#pragma once
#include <exception>

namespace forms {

// A run-time error: a failed call or property access, a conversion out of range, an overflow.
// Its description is a literal, so raising one allocates nothing.
class Error : public std::exception {
public:
    explicit Error(const char* description) noexcept : description_(description) {}
    const char* what() const noexcept override { return description_; }

private:
    const char* description_;
};

// One statement under resume-next trapping: if it fails it is abandoned and execution goes on,
// and whatever it would have set keeps its previous value.
template <class Statement>
void ResumeNext(Statement&& statement) noexcept
{
    try {
        statement();
    } catch (...) {
    }
}

// The condition of an if-statement under resume-next trapping: a failed condition enters the
// then-branch.
template <class Condition>
bool ResumeNextIf(Condition&& condition) noexcept
{
    try {
        return condition();
    } catch (...) {
        return true;
    }
}

} // namespace forms
