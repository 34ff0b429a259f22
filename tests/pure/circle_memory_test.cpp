#include "forms/circle_memory.h"
#include "tests/case_names.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace forms {

bool operator==(const Span& a, const Span& b)
{
    return a.row == b.row && a.left == b.left && a.right == b.right;
}

std::ostream& operator<<(std::ostream& out, const Span& s)
{
    return out << "{" << s.row << ": " << s.left << ".." << s.right << "}";
}

} // namespace forms

namespace {

using forms::CircleMemory;
using forms::Disc;
using forms::Span;

struct Call {
    double cx, cy, r;
    bool filled;
    std::int32_t width, height;
};

// Two rounds: the second's calls against the first's, then the second again.
struct RoundsCase {
    const char* what;
    std::vector<Call> first, second;
    std::size_t room;           // spans the memory keeps
    std::size_t workedSecond;   // circles worked out in the second round
    std::size_t workedAgain;    // in the second round repeated
    friend std::ostream& operator<<(std::ostream& out, const RoundsCase& c) { return out << c.what; }
};

const Call Eye{48, 94, 6, true, 150, 225};
const Call OtherEye{106, 92, 6, true, 150, 225};
const Call Pupil{49.5, 95.25, 3, true, 150, 225};

Call Changed(Call call, double dx, double dr = 0)
{
    call.cx += dx;
    call.r += dr;
    return call;
}

class CircleMemoryRounds : public testing::TestWithParam<RoundsCase> {};

// Every answer is what a fresh computation gives; only changed calls are worked out.
TEST_P(CircleMemoryRounds, AnswersAsAFreshComputationAndWorksOutOnlyWhatChanged)
{
    const RoundsCase& c = GetParam();
    CircleMemory memory(c.room);
    memory.Reserve(2 * 225, 225);
    const auto round = [&](const std::vector<Call>& calls) {
        memory.NewRound();
        const std::size_t before = memory.WorkedOut();
        for (const Call& call : calls) {
            const Disc disc(call.cx, call.cy, call.r);
            std::vector<Span> outline, inside;
            forms::CircleSpans(disc, call.filled, call.width, call.height, outline, inside);
            const CircleMemory::Spans got = memory.Circle(call.cx, call.cy, call.r, call.filled, call.width, call.height);
            EXPECT_EQ(std::vector<Span>(got.outline.begin(), got.outline.end()), outline)
                << call.cx << "," << call.cy << " r " << call.r;
            EXPECT_EQ(std::vector<Span>(got.inside.begin(), got.inside.end()), inside)
                << call.cx << "," << call.cy << " r " << call.r;
        }
        return memory.WorkedOut() - before;
    };
    EXPECT_EQ(round(c.first), c.first.size());
    EXPECT_EQ(round(c.second), c.workedSecond);
    EXPECT_EQ(round(c.second), c.workedAgain);
}

Call Unfilled(Call call)
{
    call.filled = false;
    return call;
}

Call Narrowed(Call call)
{
    call.width = 50;  // cuts the eye's right column
    return call;
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, CircleMemoryRounds,
    testing::Values(
        RoundsCase{"the same circles", {Eye, OtherEye, Eye, Pupil}, {Eye, OtherEye, Eye, Pupil}, 512, 0, 0},
        RoundsCase{"a pupil moved", {Eye, OtherEye, Pupil}, {Eye, OtherEye, Changed(Pupil, 1)}, 512, 1, 0},
        RoundsCase{"moved by a hair", {Eye, Pupil}, {Changed(Eye, 1e-9), Pupil}, 512, 1, 0},
        RoundsCase{"another fill", {Eye, Pupil}, {Unfilled(Eye), Pupil}, 512, 1, 0},
        RoundsCase{"another area", {Eye, Pupil}, {Narrowed(Eye), Pupil}, 512, 1, 0},
        RoundsCase{"a larger radius", {Eye, Pupil, OtherEye}, {Changed(Eye, 0, 2), Pupil, OtherEye}, 512, 3, 0},
        RoundsCase{"another order", {Eye, OtherEye}, {OtherEye, Eye}, 512, 2, 0},
        RoundsCase{"fewer calls", {Eye, OtherEye, Pupil}, {Eye}, 512, 0, 0},
        RoundsCase{"more calls", {Eye}, {Eye, OtherEye, Pupil}, 512, 2, 0},
        RoundsCase{"no room for the last", {Eye, OtherEye}, {Eye, OtherEye}, 30, 1, 1},
        RoundsCase{"no room at all", {Eye}, {Eye}, 0, 1, 1},
        RoundsCase{"a disc with no pixels", {Changed(Eye, 0, -7), Eye}, {Changed(Eye, 0, -7), Eye}, 512, 0, 0}),
    testcases::NameFromWhat{});

// Calls beyond what a round keeps are worked out every time, and still right.
TEST(CircleMemory, ManyCallsARoundAreAllRight)
{
    CircleMemory memory(4096);
    std::vector<Call> calls;
    for (int i = 0; i < 40; ++i)
        calls.push_back(Changed(Pupil, i));
    for (int round = 0; round < 2; ++round) {
        memory.NewRound();
        for (const Call& call : calls) {
            const Disc disc(call.cx, call.cy, call.r);
            std::vector<Span> outline, inside;
            forms::CircleSpans(disc, call.filled, call.width, call.height, outline, inside);
            const CircleMemory::Spans got = memory.Circle(call.cx, call.cy, call.r, call.filled, call.width, call.height);
            EXPECT_EQ(std::vector<Span>(got.outline.begin(), got.outline.end()), outline);
            EXPECT_EQ(std::vector<Span>(got.inside.begin(), got.inside.end()), inside);
        }
    }
    EXPECT_LT(memory.WorkedOut(), 2 * calls.size());
}

} // namespace
