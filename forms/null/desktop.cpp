// The desktop in memory: the monitors and the pointer that a test sets.
#include "forms/platform/desktop.h"

#include "forms/null/state.h"

namespace forms::platform {

std::vector<Monitor> Monitors()
{
    return null::TheState().monitors;
}

float TwipsPerPixelX()
{
    return 15;
}

float TwipsPerPixelY()
{
    return 15;
}

Point PointerPosition()
{
    null::State& state = null::TheState();
    state.timers.NotePointerRead();
    state.lastLook = state.now;
    return state.pointer;
}

// Nothing holds the pointer here: a press takes no hold of it.
void ReleasePointer() noexcept {}

std::string SessionName()
{
    return "null";
}

} // namespace forms::platform
