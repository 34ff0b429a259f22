#include "forms/winapi/region_handle.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// Our regions against what Windows answers: the same rectangles (Windows' bands, merged where
// they touch), the same kinds, the same hits.
namespace {

struct Deleter {
    void operator()(HRGN region) const { EXPECT_TRUE(DeleteObject(region)); }
};
using Region = std::unique_ptr<HRGN__, Deleter>;

using Box = std::tuple<LONG, LONG, LONG, LONG>;  // left, top, right, bottom: comparable and printable

std::vector<Box> BoxesOf(HRGN region)
{
    std::vector<Box> boxes;
    for (const forms::Rect& r : region->rects)
        boxes.emplace_back(r.left, r.top, r.right, r.bottom);
    return boxes;
}

Region Rect(const Box& b)
{
    return Region(CreateRectRgn(std::get<0>(b), std::get<1>(b), std::get<2>(b), std::get<3>(b)));
}

// The union of the boxes in order, each added the way the trimmer adds a run.
Region UnionOf(const std::vector<Box>& boxes)
{
    Region all(CreateRectRgn(0, 0, 0, 0));
    for (const Box& b : boxes)
        EXPECT_NE(CombineRgn(all.get(), all.get(), Rect(b).get(), RGN_OR), ERROR);
    return all;
}

// What Windows keeps a region as: bands of equal top and bottom one under another, each sorted
// by left with gaps between, no band touching one above it with the same columns.
void ExpectWindowsForm(HRGN region)
{
    const forms::RegionRects& r = region->rects;
    for (std::size_t i = 0; i < r.size(); ++i) {
        ASSERT_LT(r[i].left, r[i].right) << i;
        ASSERT_LT(r[i].top, r[i].bottom) << i;
        if (i == 0)
            continue;
        if (r[i].top == r[i - 1].top) {
            ASSERT_EQ(r[i].bottom, r[i - 1].bottom) << i;
            ASSERT_GT(r[i].left, r[i - 1].right) << i;
        } else {
            ASSERT_GE(r[i].top, r[i - 1].bottom) << i;
        }
    }
    // Neighbouring bands that touch differ in their columns.
    std::size_t above = 0;
    while (above < r.size()) {
        std::size_t band = above;
        while (band < r.size() && r[band].top == r[above].top)
            ++band;
        std::size_t end = band;
        while (end < r.size() && r[end].top == r[band].top)
            ++end;
        if (band < r.size() && r[band].top == r[above].bottom && end - band == band - above) {
            bool same = true;
            for (std::size_t i = 0; i < band - above; ++i)
                same = same && r[above + i].left == r[band + i].left && r[above + i].right == r[band + i].right;
            ASSERT_FALSE(same) << "bands at " << r[above].top << " and " << r[band].top << " should be one";
        }
        above = band;
    }
}

TEST(CreateRectRgn, SwapsReversedCornersAndIsEmptyWithoutArea)
{
    const struct {
        Box given;
        std::vector<Box> expected;
    } cases[] = {
        {{1, 2, 5, 7}, {{1, 2, 5, 7}}},
        {{5, 2, 1, 7}, {{1, 2, 5, 7}}},
        {{1, 7, 5, 2}, {{1, 2, 5, 7}}},
        {{10, 10, 0, 0}, {{0, 0, 10, 10}}},
        {{-4, -3, -1, 0}, {{-4, -3, -1, 0}}},
        {{5, 5, 5, 9}, {}},
        {{5, 5, 9, 5}, {}},
        {{0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        const Region region = Rect(c.given);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(BoxesOf(region.get()), c.expected) << testing::PrintToString(c.given);
    }
}

// Expected rectangles as Windows (here Wine's gdi32) gives them for the same calls.
TEST(CombineRgn, UnionAsWindowsKeepsIt)
{
    const struct {
        const char* what;
        std::vector<Box> first;  // added one by one
        Box second;
        std::vector<Box> expected;
        int kind;
    } cases[] = {
        {"both empty", {}, {3, 3, 3, 3}, {}, NULLREGION},
        {"empty and one", {}, {1, 2, 3, 4}, {{1, 2, 3, 4}}, SIMPLEREGION},
        {"one and empty", {{1, 2, 3, 4}}, {0, 0, 0, 0}, {{1, 2, 3, 4}}, SIMPLEREGION},
        {"overlapping squares", {{0, 0, 4, 4}}, {2, 2, 6, 6}, {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}},
         COMPLEXREGION},
        {"one inside the other", {{0, 0, 10, 10}}, {2, 3, 4, 5}, {{0, 0, 10, 10}}, SIMPLEREGION},
        {"the other inside one", {{2, 3, 4, 5}}, {0, 0, 10, 10}, {{0, 0, 10, 10}}, SIMPLEREGION},
        {"rows one under another merge", {{0, 0, 10, 1}}, {0, 1, 10, 2}, {{0, 0, 10, 2}}, SIMPLEREGION},
        {"columns side by side merge", {{0, 0, 10, 2}}, {10, 0, 20, 2}, {{0, 0, 20, 2}}, SIMPLEREGION},
        {"a gap of one column stays", {{0, 0, 3, 1}}, {4, 0, 6, 1}, {{0, 0, 3, 1}, {4, 0, 6, 1}}, COMPLEXREGION},
        {"a row above the others", {{0, 5, 4, 6}, {0, 6, 2, 7}}, {1, 1, 3, 2},
         {{1, 1, 3, 2}, {0, 5, 4, 6}, {0, 6, 2, 7}}, COMPLEXREGION},
        {"a tall one across bands", {{0, 0, 2, 1}, {5, 1, 7, 2}, {0, 2, 2, 3}}, {1, 0, 6, 3},
         {{0, 0, 6, 1}, {1, 1, 7, 2}, {0, 2, 6, 3}}, COMPLEXREGION},
        {"filling a hole makes one", {{0, 0, 3, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}, {0, 2, 3, 3}}, {1, 1, 2, 2},
         {{0, 0, 3, 3}}, SIMPLEREGION},
        {"bridging two bands makes them one", {{0, 0, 4, 1}, {0, 2, 4, 3}}, {0, 1, 4, 2}, {{0, 0, 4, 3}},
         SIMPLEREGION},
        {"a band cut in two where the other ends", {{0, 0, 2, 4}}, {4, 2, 6, 6},
         {{0, 0, 2, 2}, {0, 2, 2, 4}, {4, 2, 6, 4}, {4, 4, 6, 6}}, COMPLEXREGION},
    };
    for (const auto& c : cases) {
        // Into the first source, into the second, and into a third region: the same answer.
        for (int into = 0; into < 3; ++into) {
            const Region first = UnionOf(c.first);
            const Region second = Rect(c.second);
            const Region third(CreateRectRgn(40, 40, 50, 50));
            HRGN destination = into == 0 ? first.get() : into == 1 ? second.get() : third.get();
            EXPECT_EQ(CombineRgn(destination, first.get(), second.get(), RGN_OR), c.kind) << c.what << into;
            EXPECT_EQ(BoxesOf(destination), c.expected) << c.what << " into " << into;
            ExpectWindowsForm(destination);
        }
    }
}

TEST(CombineRgn, ARegionWithItselfIsItself)
{
    const std::vector<Box> boxes{{0, 0, 4, 1}, {6, 0, 8, 1}, {1, 1, 3, 3}};
    const Region region = UnionOf(boxes);
    const std::vector<Box> before = BoxesOf(region.get());
    EXPECT_EQ(CombineRgn(region.get(), region.get(), region.get(), RGN_OR), COMPLEXREGION);
    EXPECT_EQ(BoxesOf(region.get()), before);

    const Region copy(CreateRectRgn(9, 9, 10, 10));
    EXPECT_EQ(CombineRgn(copy.get(), region.get(), region.get(), RGN_OR), COMPLEXREGION);
    EXPECT_EQ(BoxesOf(copy.get()), before);
}

TEST(CombineRgn, LeavesTheSourcesAsTheyWere)
{
    const Region a = UnionOf({{0, 0, 4, 4}});
    const Region b = UnionOf({{2, 2, 6, 6}, {8, 0, 9, 9}});
    const std::vector<Box> bBefore = BoxesOf(b.get());
    const Region out(CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(CombineRgn(out.get(), a.get(), b.get(), RGN_OR), COMPLEXREGION);
    EXPECT_EQ(BoxesOf(a.get()), (std::vector<Box>{{0, 0, 4, 4}}));
    EXPECT_EQ(BoxesOf(b.get()), bBefore);
}

TEST(CombineRgn, OnlyOrIsDoneAndNullHandlesAreErrors)
{
    const Region a = Rect({0, 0, 4, 4});
    const Region b = Rect({2, 2, 6, 6});
    const Region out = Rect({7, 7, 8, 8});
    for (const int mode : {0, 1 /* and */, 3 /* xor */, 4 /* diff */, 5 /* copy */, -2})
        EXPECT_EQ(CombineRgn(out.get(), a.get(), b.get(), mode), ERROR) << mode;
    EXPECT_EQ(CombineRgn(nullptr, a.get(), b.get(), RGN_OR), ERROR);
    EXPECT_EQ(CombineRgn(out.get(), nullptr, b.get(), RGN_OR), ERROR);
    EXPECT_EQ(CombineRgn(out.get(), a.get(), nullptr, RGN_OR), ERROR);
    EXPECT_EQ(BoxesOf(out.get()), (std::vector<Box>{{7, 7, 8, 8}}));  // untouched by every refusal
}

TEST(PtInRegion, LeftAndTopAreInsideRightAndBottomOutside)
{
    const Region region = UnionOf({{2, 3, 5, 7}, {7, 3, 9, 5}});  // two boxes side by side, a gap at x 5 and 6
    const struct {
        int x, y;
        bool inside;
    } cases[] = {
        {2, 3, true},   {4, 6, true},   {4, 3, true},   {2, 6, true},   {7, 3, true},  {8, 4, true},
        {5, 3, false},  {6, 4, false},  {2, 7, false},  {1, 3, false},  {2, 2, false}, {9, 3, false},
        {8, 5, false},  {0, 0, false},  {-3, 4, false}, {3, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PtInRegion(region.get(), c.x, c.y) != FALSE, c.inside) << c.x << "," << c.y;

    const Region empty(CreateRectRgn(0, 0, 0, 0));
    EXPECT_FALSE(PtInRegion(empty.get(), 0, 0));
    EXPECT_FALSE(PtInRegion(nullptr, 0, 0));
}

TEST(DeleteObject, DeletesARegionAndRefusesNull)
{
    EXPECT_TRUE(DeleteObject(CreateRectRgn(0, 0, 3, 3)));  // one left unfreed fails the leak checker
    EXPECT_FALSE(DeleteObject(nullptr));
}

// A picture of the face's kind: an oval with two holes for the eyes, a mouth, and a speckled rim
// that breaks rows into many runs.
std::vector<std::string> FacePicture(int width, int height)
{
    std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = (x - width / 2.0) / (width / 2.0);
            const double dy = (y - height / 2.0) / (height / 2.0);
            const double r = dx * dx + dy * dy;
            noise = noise * 1103515245u + 12345u;
            const bool eye = ((x - width / 3) * (x - width / 3) + (y - height / 3) * (y - height / 3) < 80) ||
                             ((x - 2 * width / 3) * (x - 2 * width / 3) + (y - height / 3) * (y - height / 3) < 80);
            const bool mouth = y > 2 * height / 3 && y < 2 * height / 3 + 4 && x > width / 3 && x < 2 * width / 3;
            const bool rim = r > 0.85 && r < 1.0;
            if (r < 1.0 && !eye && !mouth && !(rim && (noise >> 16) % 3 == 0))
                rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
        }
    }
    return rows;
}

// Each row's runs of '#', one pixel high, top row first.
std::vector<Box> RunsOf(const std::vector<std::string>& rows)
{
    std::vector<Box> runs;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const std::string& row = rows[y];
        for (std::size_t x = 0; x < row.size();) {
            if (row[x] != '#') {
                ++x;
                continue;
            }
            const std::size_t start = x;
            while (x < row.size() && row[x] == '#')
                ++x;
            runs.emplace_back(static_cast<LONG>(start), static_cast<LONG>(y), static_cast<LONG>(x),
                              static_cast<LONG>(y + 1));
        }
    }
    return runs;
}

TEST(CombineRgn, TheRunsOfAPictureMakeExactlyItsShape)
{
    const int width = 150;
    const int height = 225;
    const std::vector<std::string> picture = FacePicture(width, height);
    const std::vector<Box> runs = RunsOf(picture);
    ASSERT_GT(runs.size(), 500u);  // enough to show a slow union

    const auto start = std::chrono::steady_clock::now();
    const Region region = UnionOf(runs);
    const auto took = std::chrono::steady_clock::now() - start;
    // Hundreds of times what it needs, even unoptimised under the sanitizers; a union that
    // redoes the whole region for every rectangle it adds takes far longer.
    EXPECT_LT(took, std::chrono::seconds(1));

    ExpectWindowsForm(region.get());
    EXPECT_LE(region->rects.size(), runs.size());
    EXPECT_EQ(CombineRgn(region.get(), region.get(), Rect({0, 0, 0, 0}).get(), RGN_OR), COMPLEXREGION);
    for (int y = -1; y <= height; ++y)
        for (int x = -1; x <= width; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < width && y < height &&
                                picture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
            ASSERT_EQ(PtInRegion(region.get(), x, y) != FALSE, inside) << x << "," << y;
        }

    // Windows' form is one form: the same shape from the runs in any order.
    const std::vector<Box> reversed(runs.rbegin(), runs.rend());
    EXPECT_EQ(BoxesOf(UnionOf(reversed).get()), BoxesOf(region.get()));
    std::vector<Box> shuffled = runs;
    std::uint32_t seed = 7;
    for (std::size_t i = shuffled.size() - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(shuffled[i], shuffled[seed % (i + 1)]);
    }
    EXPECT_EQ(BoxesOf(UnionOf(shuffled).get()), BoxesOf(region.get()));
}

TEST(CombineRgn, FullRowsBecomeOneRectangle)
{
    std::vector<Box> rows;
    for (LONG y = 0; y < 225; ++y)
        rows.emplace_back(0, y, 150, y + 1);
    const Region region = UnionOf(rows);
    EXPECT_EQ(BoxesOf(region.get()), (std::vector<Box>{{0, 0, 150, 225}}));
}

} // namespace
