#include "support.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace x11test {
int allocations = 0;
std::size_t largestAllocation = 0;
} // namespace x11test

using x11test::allocations;
using x11test::largestAllocation;
// Every form of new and delete that the library would pair, so that none meets another's; out of
// line, so that the compiler does not pair an inlined malloc or free with the other and complain.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++allocations;
    largestAllocation = std::max(largestAllocation, size);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return operator new(size);
}

[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++allocations;
    largestAllocation = std::max(largestAllocation, size);
    return std::malloc(size == 0 ? 1 : size);
}

[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

using namespace x11test;


[[maybe_unused]] const bool probing = [] {
    const char* report = std::getenv(ProbeVariable);
    if (!report)
        return false;
    std::string text;
    for (const auto& ask : std::vector<std::function<std::string()>>{
             [] { return forms::ToAnsi(forms::App.Path()); }, [] { return forms::ToAnsi(forms::App.EXEName()); },
             [] { return std::string(forms::App.PrevInstance() ? "1" : "0"); }}) {
        try {
            text += ask();
        } catch (const forms::Error&) {
            text += "error";
        }
        text += "\n";
    }
    WriteFileBytes(forms::FromAnsi(report), text);
    std::_Exit(0);
}();

} // namespace
