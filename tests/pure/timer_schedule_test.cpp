// When timers tick, on a scripted clock: whole intervals from the start, no catching up, the
// round listed first and each timer looked up again, and the rest of a tick that only follows
// the pointer. Every backend's loop raises its timers through this schedule.
#include "forms/timer_schedule.h"

#include "tests/case_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

using forms::Moment;
using forms::TimerSchedule;
using std::chrono::milliseconds;

// What a tick does, besides taking its time.
enum class Does { Nothing, FollowsThePointer, Acts };

struct Timer {
    std::uintptr_t window, id;
    int interval;
    Does does = Does::FollowsThePointer;
    int takes = 0;  // ms the handler spends
};

struct Ticked {
    int at;
    std::uintptr_t window, id;
    bool operator==(const Ticked&) const = default;
};

void PrintTo(const Ticked& t, std::ostream* out)
{
    *out << t.at << " ms: " << t.window << "/" << t.id;
}

// A backend in memory: the clock moves only when a handler spends time or the loop waits. The
// pointer, when heard, is looked at every 490 ms at least; a look happens at each pointer read.
class ScriptedHost final : public forms::TimerHost {
public:
    explicit ScriptedHost(TimerSchedule& schedule) : schedule_(schedule) {}

    Moment Now() const noexcept override { return milliseconds(now); }
    void Tick(std::uintptr_t window, std::uintptr_t id) override
    {
        ticks.push_back({now, window, id});
        const auto found = timers.find({window, id});
        if (found == timers.end())
            return;
        const Timer timer = found->second;  // the handler may stop it
        now += timer.takes;
        if (timer.does == Does::FollowsThePointer) {
            schedule_.NotePointerRead();
            lastLook = now;
        } else if (timer.does == Does::Acts) {
            schedule_.NoteChange();
        }
        if (const auto also = during.find({window, id}); also != during.end())
            also->second();
    }
    bool HearsPointer() const noexcept override { return hears; }
    std::optional<Moment> LastLook() const noexcept override { return milliseconds(lastLook); }
    bool LookAnswered() const noexcept override { return answered; }
    void LookAgain() noexcept override { ++looksAgain; }
    bool ToldEveryMove() const noexcept override { return told; }

    void Start(const Timer& timer)
    {
        timers[{timer.window, timer.id}] = timer;
        schedule_.Start(timer.window, timer.id, milliseconds(timer.interval), Now());
    }
    // The loop as a program runs it: raise what is due, then wait for the next due.
    void RunUntil(int end, const std::function<void(int)>& before = {})
    {
        for (;;) {
            if (before)
                before(now);
            const std::optional<Moment> look = schedule_.RaiseDue(*this);
            looks.push_back(look ? static_cast<int>(std::chrono::duration_cast<milliseconds>(*look).count()) : -1);
            const std::optional<Moment> due = schedule_.EarliestDue(*this);
            if (!due || *due > milliseconds(end))
                break;
            now = std::max(now, static_cast<int>(std::chrono::ceil<milliseconds>(*due).count()));
        }
        now = std::max(now, end);
    }
    std::vector<int> TimesOf(std::uintptr_t window, std::uintptr_t id) const
    {
        std::vector<int> times;
        for (const Ticked& t : ticks)
            if (t.window == window && t.id == id)
                times.push_back(t.at);
        return times;
    }

    int now = 0;
    bool hears = false, answered = false, told = false;
    int lastLook = 0;
    int looksAgain = 0;
    std::vector<Ticked> ticks;
    std::vector<int> looks;  // what each round said of the next look, -1 for none
    std::map<std::pair<std::uintptr_t, std::uintptr_t>, Timer> timers;
    // More that a tick does: stop, start or raise the due timers again.
    std::map<std::pair<std::uintptr_t, std::uintptr_t>, std::function<void()>> during;

private:
    TimerSchedule& schedule_;
};

struct IntervalCase {
    const char* what;
    int interval, takes;
    int loopLate;  // the loop first looks this long after the first due
    int until;
    std::vector<int> expected;
};

class TimerScheduleIntervals : public ::testing::TestWithParam<IntervalCase> {};

// Ticks fall on whole intervals from the start: a slow handler neither pushes the later ticks
// back nor, once it has missed some, brings a burst of them.
TEST_P(TimerScheduleIntervals, TicksKeepToTheirStartWithoutCatchingUp)
{
    const IntervalCase& c = GetParam();
    TimerSchedule schedule;
    ScriptedHost host(schedule);
    host.Start({1, 1, c.interval, Does::Nothing, c.takes});
    host.now = c.interval + c.loopLate;
    host.RunUntil(c.until);
    EXPECT_EQ(host.TimesOf(1, 1), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Timers, TimerScheduleIntervals,
    ::testing::Values(
        IntervalCase{"a quick handler", 40, 25, 0, 400, {40, 80, 120, 160, 200, 240, 280, 320, 360, 400}},
        // Each tick ends after the next was due: that one is skipped, not raised late.
        IntervalCase{"a handler slower than the interval", 50, 70, 0, 500, {50, 150, 250, 350, 450}},
        // Come 130 ms late, the loop raises one tick, and the next is on the grid again.
        IntervalCase{"a loop that comes late", 50, 0, 130, 300, {180, 200, 250, 300}},
        IntervalCase{"a handler that takes exactly the interval", 30, 30, 0, 200, {30, 90, 150}}),
    testcases::NameFromWhat());

// The round is listed first, earliest due first, and each timer looked up again before its
// tick: what a handler stops, starts anew or takes down with its window is not raised in it.
TEST(TimerScheduleRound, WhatAHandlerChangesIsLookedUpAgain)
{
    const struct {
        const char* what;
        std::function<void(ScriptedHost&, TimerSchedule&)> during;  // in the first to tick
        std::vector<Ticked> expected;
    } cases[] = {
        {"nothing changes", {}, {{60, 1, 1}, {60, 1, 2}, {60, 2, 1}}},
        {"a timer stopped", [](ScriptedHost&, TimerSchedule& s) { s.Stop(2, 1); }, {{60, 1, 1}, {60, 1, 2}}},
        {"a timer started anew", [](ScriptedHost& h, TimerSchedule&) { h.Start({1, 2, 30, Does::Nothing}); },
         {{60, 1, 1}, {60, 2, 1}}},
        {"its own window taken down", [](ScriptedHost&, TimerSchedule& s) { s.StopAll(1); }, {{60, 1, 1}, {60, 2, 1}}},
        // DoEvents in a handler: the inner round raises the rest, the outer does not again.
        {"the due timers raised again by the handler", [](ScriptedHost& h, TimerSchedule& s) { s.RaiseDue(h); },
         {{60, 1, 1}, {60, 1, 2}, {60, 2, 1}}},
    };
    for (const auto& c : cases) {
        TimerSchedule schedule;
        ScriptedHost host(schedule);
        host.Start({1, 1, 20, Does::Nothing});  // due at 20, 30 and 60: all missed but once
        host.Start({1, 2, 30, Does::Nothing});
        host.Start({2, 1, 60, Does::Nothing});
        host.now = 60;
        if (c.during)
            host.during[{1, 1}] = [&] { c.during(host, schedule); };
        schedule.RaiseDue(host);
        EXPECT_EQ(host.ticks, c.expected) << c.what;
    }
}

TEST(TimerScheduleRound, TheEarliestDueTicksFirst)
{
    TimerSchedule schedule;
    ScriptedHost host(schedule);
    host.Start({1, 1, 50, Does::Nothing});
    host.Start({2, 1, 20, Does::Nothing});
    host.Start({3, 1, 50, Does::Nothing});
    host.now = 55;
    schedule.RaiseDue(host);
    EXPECT_EQ(host.ticks, (std::vector<Ticked>{{55, 2, 1}, {55, 1, 1}, {55, 3, 1}}))
        << "due at 20, then the two due at 50 in the order they started";
}

TEST(TimerScheduleRound, MoreTimersThanARoundListsOnItsStackAllTick)
{
    TimerSchedule schedule;
    ScriptedHost host(schedule);
    for (std::uintptr_t id = 1; id <= 40; ++id)
        host.Start({1, id, static_cast<int>(41 - id), Does::Nothing});
    host.now = 41;
    schedule.RaiseDue(host);
    ASSERT_EQ(host.ticks.size(), 40u);
    for (std::size_t i = 0; i < host.ticks.size(); ++i)
        EXPECT_EQ(host.ticks[i].id, 40 - i) << "the earliest due first";
}

// ---- The rest ----

struct RestCase {
    const char* what;
    bool hears;
    std::optional<Does> other;  // a second 70 ms timer beside the follower
    std::vector<int> followerTicks;
    std::vector<int> nextLooks;  // what the first rounds say of the next look
};

class TimerScheduleRest : public ::testing::TestWithParam<RestCase> {};

TEST_P(TimerScheduleRest, AFollowerRestsOnlyWhileNothingCanChange)
{
    const RestCase& c = GetParam();
    TimerSchedule schedule;
    ScriptedHost host(schedule);
    host.hears = c.hears;
    host.Start({1, 1, 70, Does::FollowsThePointer});
    if (c.other)
        host.Start({1, 2, 70, *c.other});
    host.RunUntil(1100);
    EXPECT_EQ(host.TimesOf(1, 1), c.followerTicks) << c.what;
    host.looks.resize(c.nextLooks.size());
    EXPECT_EQ(host.looks, c.nextLooks) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Timers, TimerScheduleRest,
    ::testing::Values(
        // Looked at again 490 ms after the last look, for a move no event tells of.
        RestCase{"following alone", true, std::nullopt, {70, 560, 1050}, {-1, 560, 1050}},
        // Each action may change what the follower reads: its rest, begun in the same round,
        // ends with a tick at once, every time the other acts.
        RestCase{"beside a timer that acts", true, Does::Acts,
                 {70, 70, 140, 210, 280, 350, 420, 490, 560, 630, 700, 770, 840, 910, 980, 1050}, {-1, -1, 560}},
        // A timer that reads nothing goes by the clock or state of its own: it never rests, and
        // changes nothing either, so the follower rests beside it.
        RestCase{"beside a timer that reads nothing", true, Does::Nothing, {70, 560, 1050}, {-1, 560, 560}},
        // Nothing would tell of a move: every tick looks, the next asked for each.
        RestCase{"where the pointer is not heard",
                 false, std::nullopt,
                 {70, 140, 210, 280, 350, 420, 490, 560, 630, 700, 770, 840, 910, 980, 1050}, {-1, 140, 210}}),
    testcases::NameFromWhat());

TEST(TimerScheduleRest, AChangeEndsTheRestWithATickAtOnce)
{
    TimerSchedule schedule;
    ScriptedHost host(schedule);
    host.hears = true;
    host.Start({1, 1, 70, Does::FollowsThePointer});
    host.Start({1, 2, 1000, Does::Nothing});  // only a clock: it ends no rest
    host.RunUntil(300);
    schedule.NoteChange();  // an event, or a file written
    host.RunUntil(1200);
    EXPECT_EQ(host.TimesOf(1, 1), (std::vector<int>{70, 300, 790}))
        << "at once, then resting again from that look";
    EXPECT_EQ(host.TimesOf(1, 2), std::vector<int>{1000});
    EXPECT_EQ(host.looksAgain, 1) << "only the look at 790 is due to look anew";
}

TEST(TimerScheduleRest, WhereEveryMoveIsToldARestLooksNeverAndAChangeEndsIt)
{
    TimerSchedule schedule;
    ScriptedHost host(schedule);
    host.hears = host.told = true;
    host.Start({1, 1, 70, Does::FollowsThePointer});
    host.Start({1, 2, 1000, Does::Nothing});  // only a clock: it ends no rest
    host.RunUntil(5000);
    EXPECT_EQ(host.TimesOf(1, 1), (std::vector<int>{70, 140})) << "two still ticks, then no look, ever";
    EXPECT_EQ(host.TimesOf(1, 2), (std::vector<int>{1000, 2000, 3000, 4000, 5000}));
    EXPECT_EQ(host.looksAgain, 0);
    EXPECT_TRUE(std::all_of(host.looks.begin(), host.looks.end(), [](int look) { return look < 0; }))
        << "a tick that follows a told pointer asks nothing ahead either";
    EXPECT_TRUE(schedule.AnyResting(host));
    schedule.NoteChange();  // a position told
    host.RunUntil(6000);
    EXPECT_EQ(host.TimesOf(1, 1), (std::vector<int>{70, 140, 5000, 5040})) << "at once, then resting again";
    schedule.Stop(1, 2);
    EXPECT_FALSE(schedule.EarliestDue(host)) << "nothing to wake for but what is told";
}

TEST(TimerScheduleRest, TheLookAnsweredAheadRunsTheRestingTicksThen)
{
    TimerSchedule schedule;
    ScriptedHost host(schedule);
    host.hears = true;
    host.Start({1, 1, 70, Does::FollowsThePointer});
    host.RunUntil(100);
    ASSERT_TRUE(schedule.AnyResting(host));
    host.now = 400;
    host.answered = true;  // come before its due: it serves the pass it comes in
    EXPECT_EQ(schedule.RaiseDue(host), milliseconds(890));
    EXPECT_EQ(host.TimesOf(1, 1), (std::vector<int>{70, 400}));
    EXPECT_EQ(host.looksAgain, 0) << "the answer serves";
    host.answered = false;
    host.hears = false;  // the pointer moved: nothing is heard until it rests again
    EXPECT_FALSE(schedule.AnyResting(host));
    EXPECT_EQ(schedule.EarliestDue(host), milliseconds(400)) << "a rest ended ticks at once";
}

} // namespace
