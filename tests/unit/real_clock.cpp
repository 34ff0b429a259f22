// Time on a real window system is the machine's: waiting is sleeping.
#include "form_testing.h"

#include <thread>

namespace formtest {

milliseconds Now()
{
    return std::chrono::duration_cast<milliseconds>(Clock::now().time_since_epoch());
}

void Pass(milliseconds time)
{
    std::this_thread::sleep_for(time);
}

} // namespace formtest
