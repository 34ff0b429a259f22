#include "forms/drawing_frames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Span {
    std::int32_t row, left, right;
};

// What a tick draws: spans of one colour each.
struct Fill {
    forms::Color color;
    std::vector<Span> spans;
    int target = 0;
};
using Tick = std::vector<Fill>;

// A step of a case: a tick drawn, the window repainted, or drawing outside any tick.
struct Step {
    enum Kind { Ticks, Repaint, Outside, ReadInside, ReadOutside } kind;
    Tick tick;
    bool sent;  // for a tick: whether it reaches the window
};

const Fill PupilAt5{0, {{4, 5, 5}, {5, 4, 6}, {6, 5, 5}}};
const Fill PupilAt6{0, {{4, 6, 6}, {5, 5, 7}, {6, 6, 6}}};
const Fill White{0xFFF8F8, {{3, 3, 7}, {4, 2, 8}, {5, 2, 8}, {6, 2, 8}, {7, 3, 7}}};
const Fill WhitePupilColour{0, White.spans};
const Fill WhiteOnTheScreen{White.color, White.spans, 1};
const Tick Eye5{White, PupilAt5};
const Tick Eye6{White, PupilAt6};

struct FramesCase {
    const char* what;
    std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& out, const FramesCase& c)
{
    return out << c.what;
}

const FramesCase Cases[] = {
    {"the same tick again sends nothing", {{Step::Ticks, Eye5, true}, {Step::Ticks, Eye5, false}, {Step::Ticks, Eye5, false}}},
    {"a pupil one pixel on is sent", {{Step::Ticks, Eye5, true}, {Step::Ticks, Eye6, true}, {Step::Ticks, Eye5, true}}},
    {"after a repaint the same tick is sent", {{Step::Ticks, Eye5, true}, {Step::Repaint, {}, false}, {Step::Ticks, Eye5, true},
                                               {Step::Ticks, Eye5, false}}},
    {"after drawing outside a tick the same tick is sent",
     {{Step::Ticks, Eye5, true}, {Step::Outside, {PupilAt6}, false}, {Step::Ticks, Eye5, true}}},
    {"a tick that read the pixels is sent, and the next like it too",
     {{Step::Ticks, Eye5, true}, {Step::ReadInside, Eye5, true}, {Step::Ticks, Eye5, true}, {Step::Ticks, Eye5, false}}},
    {"the same spans in another colour are sent", {{Step::Ticks, {White}, true}, {Step::Ticks, {WhitePupilColour}, true}}},
    {"the same spans to another target are sent", {{Step::Ticks, {White}, true}, {Step::Ticks, {WhiteOnTheScreen}, true}}},
    {"the same fills in another order are sent", {{Step::Ticks, {White, PupilAt5}, true}, {Step::Ticks, {PupilAt5, White}, true}}},
    {"a tick with fewer fills is sent", {{Step::Ticks, Eye5, true}, {Step::Ticks, {White}, true}}},
    {"reading the pixels between ticks changes nothing",
     {{Step::Ticks, Eye5, true}, {Step::ReadOutside, {}, false}, {Step::Ticks, Eye5, false}}},
    {"a tick that draws nothing sends nothing", {{Step::Ticks, {}, false}, {Step::Ticks, {}, false}}},
    {"a tick larger than the room is sent as it draws, every time",
     {{Step::Ticks, {White, White, White, White, White}, true}, {Step::Ticks, {White, White, White, White, White}, true}}},
};

class DrawingFramesTest : public testing::TestWithParam<FramesCase> {};

TEST_P(DrawingFramesTest, SendsATickOnlyWhenItWouldChangeThePixels)
{
    forms::DrawingFrames<Span> frames(4, 32);
    std::vector<Fill> sent;
    const auto send = [&](int target, forms::Color color, std::span<const Span> spans) {
        sent.push_back(Fill{color, std::vector<Span>(spans.begin(), spans.end()), target});
    };
    int index = 0;
    for (const Step& step : GetParam().steps) {
        const std::string where = "step " + std::to_string(index++);
        if (step.kind == Step::Repaint) {
            frames.Changed();
            continue;
        }
        sent.clear();
        if (step.kind == Step::ReadOutside) {
            frames.Release(send);
            EXPECT_TRUE(sent.empty()) << where;
            continue;
        }
        if (step.kind != Step::Outside)
            frames.Begin();
        for (const Fill& fill : step.tick) {
            if (!frames.Hold(fill.target, fill.color, fill.spans, send))
                send(fill.target, fill.color, fill.spans);
            if (step.kind == Step::ReadInside)
                frames.Release(send);
        }
        if (step.kind == Step::Outside)
            continue;
        const bool reported = frames.End(send);
        EXPECT_EQ(!sent.empty(), step.sent) << where;
        EXPECT_EQ(reported, step.sent) << where;
        if (!step.sent)
            continue;
        // Everything the tick drew, in its order and colours.
        ASSERT_EQ(sent.size(), step.tick.size()) << where;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].color, step.tick[i].color) << where;
            EXPECT_EQ(sent[i].target, step.tick[i].target) << where;
            ASSERT_EQ(sent[i].spans.size(), step.tick[i].spans.size()) << where;
            for (std::size_t s = 0; s < sent[i].spans.size(); ++s) {
                EXPECT_EQ(sent[i].spans[s].row, step.tick[i].spans[s].row) << where;
                EXPECT_EQ(sent[i].spans[s].left, step.tick[i].spans[s].left) << where;
                EXPECT_EQ(sent[i].spans[s].right, step.tick[i].spans[s].right) << where;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ticks, DrawingFramesTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<FramesCase>& param) {
                             std::string name;
                             for (const char* c = param.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                                 else if (*c == ' ')
                                     name += '_';
                             return name;
                         });

TEST(DrawingFrames, ATickInsideATickBelongsToTheOuterOne)
{
    forms::DrawingFrames<Span> frames(4, 32);
    int sent = 0;
    const auto send = [&](int, forms::Color, std::span<const Span>) { ++sent; };
    for (const int expected : {2, 0}) {
        sent = 0;
        frames.Begin();
        EXPECT_TRUE(frames.Hold(0, White.color, White.spans, send));
        frames.Begin();
        EXPECT_TRUE(frames.Hold(0, PupilAt5.color, PupilAt5.spans, send));
        EXPECT_FALSE(frames.End(send));
        EXPECT_EQ(sent, 0) << "held until the outer tick ends";
        frames.End(send);
        EXPECT_EQ(sent, expected);
    }
}

} // namespace
