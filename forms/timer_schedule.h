#pragma once
// The running timers of a backend's windows and when each ticks. Ticks fall on whole intervals
// from a timer's start: a late tick does not push the later ones back, and those a slow handler
// has missed are not made up for. A timer whose last tick only read the pointer (and windows'
// places) and changed nothing (its last two, where a compositor tells the pointer) rests, where
// the backend would hear the pointer move: it ticks again when anything changes, or when the
// pointer must be looked at again for a move no event tells of. Pure logic: the backend supplies the clock and the ticks, and says what changed.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace forms {

// A time on the backend's clock, counted from whatever start that clock has.
using Moment = std::chrono::nanoseconds;

// What the schedule asks of the backend that runs it.
class TimerHost {
public:
    // Read again after each tick: a handler takes time.
    virtual Moment Now() const noexcept = 0;
    // Raises the tick of the window's timer.
    virtual void Tick(std::uintptr_t window, std::uintptr_t id) = 0;
    // Whether a move of the pointer would be heard of now (as a change): only then may a tick rest.
    virtual bool HearsPointer() const noexcept = 0;
    // When the pointer was last looked at (asked of the system, not remembered); none when what
    // was seen then no longer serves.
    virtual std::optional<Moment> LastLook() const noexcept = 0;
    // Whether that look has been answered already, asked ahead: the resting ticks run now.
    virtual bool LookAnswered() const noexcept = 0;
    // Resting ticks are about to look again: what the pointer's last answer said serves no more.
    virtual void LookAgain() noexcept = 0;
    // Whether every move of the pointer, a warp too, is told as a change (a compositor pushes
    // it): resting ticks then need no look of their own.
    virtual bool ToldEveryMove() const noexcept { return false; }

protected:
    ~TimerHost() = default;
};

class TimerSchedule {
public:
    // Resting ticks look at the pointer again this long after the last look, as some moves (a
    // warp by another program) are heard of by no event.
    static constexpr Moment LookEvery = std::chrono::milliseconds(490);

    // Starts the window's timer anew, its first tick an interval from `now`.
    void Start(std::uintptr_t window, std::uintptr_t id, Moment interval, Moment now);
    void Stop(std::uintptr_t window, std::uintptr_t id) noexcept;
    void StopAll(std::uintptr_t window) noexcept;
    // Every timer counted again from `now`, as if started then.
    void RestartAll(Moment now) noexcept;

    // An event was handled or the program did something that a resting tick would not do
    // again: every rest ends.
    void NoteChange() noexcept { ++changes_; }
    // How many changes were noted: a rest lasts while this stands.
    std::uint64_t Changes() const noexcept { return changes_; }
    // A tick that reads no pointer is not known to follow it.
    void NotePointerRead() noexcept { ++pointerReads_; }

    // When the first running timer falls due next; nothing while none runs, or while all rest on
    // a pointer whose every move is told.
    std::optional<Moment> EarliestDue(const TimerHost& host) const noexcept;
    bool AnyResting(const TimerHost& host) const noexcept;
    // Raises each timer that is due, once, however many ticks it has missed, the earliest due
    // first. Handlers may start and stop timers and take windows down, and may raise due timers
    // again themselves: what is due is listed first, and each is looked up again before its tick.
    // Returns when a tick will next look at the pointer: that of a timer that follows a moving
    // pointer, else the resting timers' look; nothing when none will, as where every move is
    // told: the ticks then read what was told, and ask nothing.
    std::optional<Moment> RaiseDue(TimerHost& host);

private:
    struct Slot {
        std::uintptr_t window, id;
        std::uint64_t serial;  // never the same for two starts
        Moment interval, start, due;
        std::uint64_t ticks = 0;
        // Its last tick read only the pointer and changed nothing: the count of changes after it.
        // While that stands, a tick would do exactly the same again.
        std::optional<std::uint64_t> restsAt;
        // Its last ticks in a row that read only the pointer and changed nothing, with nothing
        // changed between them; the count of changes after the last.
        unsigned stillTicks = 0;
        std::optional<std::uint64_t> stillAfter;
    };
    // A round's due timers, listed on the stack for a program's few, so that a tick allocates
    // nothing.
    class Round {
    public:
        struct Due {
            Moment due;
            std::uint64_t serial;
            std::uint64_t ticks;  // the timer's ticks when listed: one raised meanwhile is not again
        };
        void Add(const Due& item);
        std::size_t Size() const noexcept { return many_.empty() ? count_ : many_.size(); }
        const Due& operator[](std::size_t i) const noexcept { return many_.empty() ? few_[i] : many_[i]; }

    private:
        std::array<Due, 16> few_{};
        std::size_t count_ = 0;
        std::vector<Due> many_;
    };

    bool Resting(const Slot& slot, const TimerHost& host) const noexcept;
    // None while it rests on a pointer whose every move is told.
    std::optional<Moment> DueAt(const Slot& slot, const TimerHost& host, Moment now) const noexcept;
    static std::optional<Moment> LookDue(const TimerHost& host) noexcept;
    Slot* Find(std::uint64_t serial) noexcept;

    std::vector<Slot> slots_;
    std::uint64_t lastSerial_ = 0;
    std::uint64_t changes_ = 0, pointerReads_ = 0;
};

} // namespace forms
