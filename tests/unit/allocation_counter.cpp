// The test program's own operator new, counting the program's allocations, so that a test can
// tell that drawing or a tick makes none.
#include "form_testing.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace formtest {
int allocations = 0;
std::size_t largestAllocation = 0;
} // namespace formtest

using formtest::allocations;
using formtest::largestAllocation;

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
