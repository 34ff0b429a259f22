// The single copy in memory: each test process is a program of its own, and no other copy of it
// runs where it draws.
#include "forms/platform/program.h"

namespace forms::platform {

bool AnotherCopyRuns()
{
    return false;
}

} // namespace forms::platform
