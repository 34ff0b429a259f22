#pragma once
#include "trimmer/owned_region.h"

#include <cstdint>

namespace forms {
class Form;
}

// Cuts a window to its picture and drags it by the picture.
class cTrimmer {
public:
    // Starts a drag of the window as if its caption had been grabbed; returns when it ends.
    void GrabForm(forms::Form& form);
    // Cuts away every pixel of the client area that has the colour of the pixel at (0, 0).
    // A window without a picture is left as it is.
    void TrimForm(forms::Form& form);

private:
    void AddRun(std::int32_t& X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2);

    Region WindowRegion;
    Region RunRegion;
};
