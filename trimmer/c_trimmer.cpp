#include "trimmer/c_trimmer.h"

#include "forms/form.h"
#include "forms/numbers.h"

using forms::Add;

void cTrimmer::GrabForm(forms::Form& form)
{
    ReleaseCapture();
    SendMessageA(form.hWnd(), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void cTrimmer::TrimForm(forms::Form& form)
{
    if (form.Picture().Handle() == 0)
        return;

    const std::int16_t savedScaleMode = form.ScaleMode();
    const bool savedAutoRedraw = form.AutoRedraw();
    // Pixel reads then come from the picture as drawn, even while the window is hidden.
    form.SetAutoRedraw(true);
    form.SetScaleMode(forms::ScalePixels);

    const forms::Color KeyColor = form.Point(0, 0);
    WindowRegion.reset(CreateRectRgn(0, 0, 0, 0));
    std::int32_t RunStart = -1;
    const std::int32_t rowBound = forms::RoundToInt32(form.ScaleHeight() - 1.0f);
    for (std::int32_t y = 0; y <= rowBound; y = Add(y, 1)) {
        const std::int32_t columnBound = forms::RoundToInt32(form.ScaleWidth() - 1.0f);
        std::int32_t x = 0;
        for (; x <= columnBound; x = Add(x, 1)) {
            const forms::Color c = form.Point(static_cast<float>(x), static_cast<float>(y));
            if (c == KeyColor && RunStart > -1)
                AddRun(RunStart, y, x, Add(y, 1));
            else if (c != KeyColor && RunStart == -1)
                RunStart = x;
        }
        if (RunStart > -1)
            AddRun(RunStart, y, x, Add(y, 1));
    }

    // Once the window has the region, the system frees it.
    if (SetWindowRgn(form.hWnd(), WindowRegion.get(), TRUE))
        WindowRegion.release();
    else
        WindowRegion.reset();

    form.SetScaleMode(savedScaleMode);
    form.SetAutoRedraw(savedAutoRedraw);
}

void cTrimmer::AddRun(std::int32_t& X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2)
{
    RunRegion.reset(CreateRectRgn(X1, Y1, X2, Y2));
    CombineRgn(WindowRegion.get(), WindowRegion.get(), RunRegion.get(), RGN_OR);
    RunRegion.reset();
    X1 = -1;
}
