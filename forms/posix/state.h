#pragma once
// What the POSIX parts keep for the whole run, in one object.
#include "forms/settings_refusal.h"

#include <locale.h>

#include <string>

namespace forms::posix {

struct State {
    int exitStatus = 0;
    std::string lastComplaint;  // the same failure twice in a row is said once
    bool saidOwnPathUnreadable = false;
    UnmadeFolders unmadeFolders;  // said by the write that needed them
    unsigned temporaries = 0;   // the settings files' temporaries made so far
    bool caseLocaleLoaded = false;
    locale_t caseLocale = static_cast<locale_t>(nullptr);
};

State& TheState() noexcept;

} // namespace forms::posix
