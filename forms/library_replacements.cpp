// Linked into the executables only. The standard library defines these among larger things
// that a GUI program does not need: the demangler behind the verbose terminate handler, and,
// behind the containers' error throwers, an exception and string library of its own (together
// a third of the Windows executable). Every error the program traps is trapped as any error,
// so the containers' length and range errors can be the run time's own.
#include "forms/errors.h"

#include <cstdlib>
#include <new>

namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::abort();
}
} // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc()
{
    throw std::bad_alloc();
}
void __throw_bad_array_new_length()
{
    throw std::bad_array_new_length();
}
void __throw_length_error(const char*)
{
    throw forms::Error("a text or list too long");
}
void __throw_logic_error(const char*)
{
    throw forms::Error("an invalid use of a text or list");
}
void __throw_out_of_range_fmt(const char*, ...)
{
    throw forms::Error("a position outside a text or list");
}
} // namespace std
