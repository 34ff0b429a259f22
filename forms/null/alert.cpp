// Alerts kept for the tests to read: there is no screen to show them on.
#include "forms/null/null_platform.h"
#include "forms/null/state.h"
#include "forms/posix/alert.h"

namespace forms::posix {

void ShowAlert(std::string_view line) noexcept
{
    try {
        null::TheState().alerts.emplace_back(line);
    } catch (...) {
    }
}

} // namespace forms::posix

namespace forms::null {

const std::vector<std::string>& ShownAlerts() noexcept
{
    return TheState().alerts;
}

} // namespace forms::null
