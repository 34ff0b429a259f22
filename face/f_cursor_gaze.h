#pragma once
#include "face/eye_tracking.h"
#include "forms/form.h"
#include "forms/timer.h"
#include "trimmer/c_trimmer.h"

#include <memory>

// The face: a borderless, topmost window cut to the photograph, whose eyes follow the pointer.
class fCursorGaze : public forms::Form, private EyeTracking {
public:
    fCursorGaze();

private:
    void Form_Load() override;
    void Form_MouseDown(std::int16_t button, std::int16_t shift, float x, float y) override;
    void Form_DblClick() override;
    void tmr_Timer();

    std::unique_ptr<cTrimmer> Trimmer;
    forms::Timer tmr;
};
