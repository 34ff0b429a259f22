#include "forms/form.h"
#include "tests/case_names.h"
#include "trimmer/c_trimmer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One character a pixel: '.' the key colour black, 'n' nearly black, 'a' and 'w' two others.
forms::Color ColorOf(char c)
{
    switch (c) {
    case '.': return 0x000000;
    case 'n': return 0x000001;
    case 'w': return 0xFFFFFF;
    default: return 0x3366CC;
    }
}

forms::Picture PictureOf(const std::vector<std::string>& rows)
{
    std::vector<forms::Color> colors;
    for (const std::string& row : rows)
        for (char c : row)
            colors.push_back(ColorOf(c));
    return forms::Picture::FromPixels(static_cast<std::int32_t>(rows[0].size()),
                                      static_cast<std::int32_t>(rows.size()), colors);
}

forms::FormDefinition Borderless(int width, int height)
{
    forms::FormDefinition d;
    d.BorderStyle = forms::BorderNone;
    d.ClientWidth = static_cast<float>(width * 15);
    d.ClientHeight = static_cast<float>(height * 15);
    d.ScaleMode = forms::ScaleTwips;
    d.AutoRedraw = false;
    d.BackColor = 0xFFFFFF;
    d.ShowInTaskbar = false;
    return d;
}

int RegionKind(forms::Form& form)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(form.hWnd(), region);
    DeleteObject(region);
    return kind;
}

// What the window keeps, one character a pixel: '#' kept, '.' cut; "" when it has no region.
std::vector<std::string> KeptPixels(forms::Form& form, int width, int height)
{
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(form.hWnd(), region);
    std::vector<std::string> rows;
    if (kind != ERROR) {
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x)
                row += PtInRegion(region, x, y) ? '#' : '.';
            rows.push_back(row);
        }
    }
    DeleteObject(region);
    return rows;
}

struct TrimCase {
    const char* what;
    int width, height;  // client area, pixels
    std::vector<std::string> picture;
    std::vector<std::string> kept;
};

void PrintTo(const TrimCase& c, std::ostream* out)
{
    *out << c.what;
}

class Trimming : public testing::TestWithParam<TrimCase> {};

TEST_P(Trimming, KeepsEveryPixelThatDiffersFromTheTopLeftOne)
{
    const TrimCase& c = GetParam();
    const forms::FormDefinition definition = Borderless(c.width, c.height);
    forms::Form form(definition);
    form.SetPicture(PictureOf(c.picture));
    cTrimmer().TrimForm(form);
    EXPECT_EQ(KeptPixels(form, c.width, c.height), c.kept) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    SmallPictures, Trimming,
    testing::Values(
        TrimCase{"rows all of the key colour, a row without it, a hole, a run in the last column",
                 6, 5,
                 {"......", "aaaaaa", ".a..aa", "aaa.na", "....a."},
                 {"......", "######", ".#..##", "###.##", "....#."}},
        TrimCase{"a single pixel between key pixels", 5, 1, {"..a.."}, {"..#.."}},
        TrimCase{"the top-left pixel decides the key colour, wherever that colour lies", 4, 3,
                 {"aa..", "a.a.", "..aa"}, {"..##", ".#.#", "##.."}},
        TrimCase{"a picture larger than the client area: the rest plays no part", 3, 2,
                 {"..aaaa", ".a.aaa", "aaaaaa"}, {"..#", ".#."}},
        TrimCase{"a picture smaller than the client area: the background shows and stays", 4, 3,
                 {"..", ".a"}, {"..##", ".###", "####"}}),
    testcases::NameFromWhat());

TEST(TrimForm, AClientAreaWithoutWidthOrHeightShowsNothing)
{
    for (const auto& [width, height] : {std::pair{0, 3}, std::pair{3, 0}}) {
        const forms::FormDefinition definition = Borderless(width, height);
        forms::Form form(definition);
        form.SetPicture(PictureOf({"..", ".a"}));
        cTrimmer().TrimForm(form);
        EXPECT_EQ(RegionKind(form), NULLREGION) << width << "x" << height;
    }
}

TEST(TrimForm, RestoresScaleModeAndAutoRedraw)
{
    const forms::FormDefinition definition = Borderless(3, 2);
    for (const bool autoRedraw : {false, true}) {
        forms::Form form(definition);
        form.SetAutoRedraw(autoRedraw);
        form.SetPicture(PictureOf({"..a", "aaa"}));
        cTrimmer().TrimForm(form);
        EXPECT_EQ(form.ScaleMode(), forms::ScaleTwips);
        EXPECT_EQ(form.AutoRedraw(), autoRedraw);
        EXPECT_EQ(KeptPixels(form, 3, 2), (std::vector<std::string>{"..#", "###"}));
    }
}

TEST(TrimForm, AWindowWithoutAPictureIsLeftAsItIs)
{
    const forms::FormDefinition definition = Borderless(3, 2);
    forms::Form form(definition);
    cTrimmer().TrimForm(form);
    EXPECT_EQ(RegionKind(form), ERROR);  // no region: the whole rectangle shows
    EXPECT_EQ(form.ScaleMode(), forms::ScaleTwips);
    EXPECT_FALSE(form.AutoRedraw());
}

TEST(TrimForm, ALaterTrimStartsOver)
{
    const forms::FormDefinition definition = Borderless(3, 1);
    forms::Form form(definition);
    cTrimmer trimmer;
    form.SetPicture(PictureOf({".aa"}));
    trimmer.TrimForm(form);
    form.SetPicture(PictureOf({"..a"}));
    trimmer.TrimForm(form);
    EXPECT_EQ(KeptPixels(form, 3, 1), (std::vector<std::string>{"..#"}));
}

} // namespace
