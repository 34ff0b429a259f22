// A form's properties and their checks: the same on every system.
#include "form_testing.h"
#include "forms/errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using namespace formtest;

class LoadCountingForm : public forms::Form {
public:
    explicit LoadCountingForm(const forms::FormDefinition& definition) : Form(definition) {}
    int loads = 0;

protected:
    void Form_Load() override { ++loads; }
};

TEST(FormsFormLoad, AMissingPictureOrAnInvalidScaleModeFailsTheLoad)
{
    forms::FormDefinition missingPicture = Definition(5, 4);
    missingPicture.Picture = L"NO_SUCH_PICTURE";
    forms::FormDefinition badScale = Definition(5, 4);
    badScale.ScaleMode = 2;
    for (const forms::FormDefinition* d : {&missingPicture, &badScale}) {
        LoadCountingForm form(*d);
        EXPECT_THROW(form.hWnd(), forms::Error);
        EXPECT_EQ(form.loads, 0);
    }
}

TEST(FormsFormPosition, APositionOutOfRangeRaisesAndLeavesTheWindowWhereItIs)
{
    const forms::FormDefinition d = Definition(5, 4);
    forms::Form form(d);
    form.SetLeft(675);
    form.SetTop(345);
    for (const float bad : {1e12f, -1e12f, 2147483648.0f * Twips, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_THROW(form.SetTop(bad), forms::Error) << bad;
        EXPECT_THROW(form.SetLeft(bad), forms::Error) << bad;
        EXPECT_EQ(form.Top(), 345) << bad;
        EXPECT_EQ(form.Left(), 675) << bad;
    }
}

TEST(FormsFormScale, OnlyTwipsAndPixelsAreSupported)
{
    const forms::FormDefinition d = Definition(5, 4);
    forms::Form form(d);
    for (const std::int16_t mode : {std::int16_t{0}, std::int16_t{2}, std::int16_t{4}, std::int16_t{5}, std::int16_t{7},
                                    std::int16_t{-1}}) {
        EXPECT_THROW(form.SetScaleMode(mode), forms::Error) << mode;
        EXPECT_EQ(form.ScaleMode(), forms::ScalePixels) << mode;
    }
}

} // namespace
