#include "forms/timer_schedule.h"

#include <algorithm>

namespace forms {

namespace {

// The first whole interval from the start that lies after `now`.
Moment NextDue(Moment start, Moment interval, Moment now) noexcept
{
    if (now < start)
        return start + interval;
    return start + ((now - start) / interval + 1) * interval;
}

} // namespace

void TimerSchedule::Start(std::uintptr_t window, std::uintptr_t id, Moment interval, Moment now)
{
    Stop(window, id);
    interval = std::max(interval, Moment(1));
    slots_.push_back({window, id, ++lastSerial_, interval, now, now + interval, 0, std::nullopt, 0, std::nullopt});
}

void TimerSchedule::Stop(std::uintptr_t window, std::uintptr_t id) noexcept
{
    std::erase_if(slots_, [&](const Slot& slot) { return slot.window == window && slot.id == id; });
}

void TimerSchedule::StopAll(std::uintptr_t window) noexcept
{
    std::erase_if(slots_, [&](const Slot& slot) { return slot.window == window; });
}

void TimerSchedule::RestartAll(Moment now) noexcept
{
    for (Slot& slot : slots_) {
        slot.start = now;
        slot.due = now + slot.interval;
        slot.restsAt.reset();
    }
}

bool TimerSchedule::Resting(const Slot& slot, const TimerHost& host) const noexcept
{
    return slot.restsAt && *slot.restsAt == changes_ && host.HearsPointer();
}

std::optional<Moment> TimerSchedule::LookDue(const TimerHost& host) noexcept
{
    if (host.ToldEveryMove())
        return std::nullopt;
    const std::optional<Moment> last = host.LastLook();
    return last ? *last + LookEvery : host.Now();
}

// A rest that something has ended ends with a tick at once.
std::optional<Moment> TimerSchedule::DueAt(const Slot& slot, const TimerHost& host, Moment now) const noexcept
{
    if (Resting(slot, host))
        return LookDue(host);
    return slot.restsAt ? std::min(slot.due, now) : slot.due;
}

std::optional<Moment> TimerSchedule::EarliestDue(const TimerHost& host) const noexcept
{
    const Moment now = host.Now();
    std::optional<Moment> earliest;
    for (const Slot& slot : slots_)
        if (const std::optional<Moment> due = DueAt(slot, host, now); due && (!earliest || *due < *earliest))
            earliest = due;
    return earliest;
}

bool TimerSchedule::AnyResting(const TimerHost& host) const noexcept
{
    return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& slot) { return Resting(slot, host); });
}

TimerSchedule::Slot* TimerSchedule::Find(std::uint64_t serial) noexcept
{
    const auto found = std::find_if(slots_.begin(), slots_.end(), [serial](const Slot& s) { return s.serial == serial; });
    return found == slots_.end() ? nullptr : &*found;
}

void TimerSchedule::Round::Add(const Due& item)
{
    const Moment due = item.due;
    const auto later = [](Moment value, const Due& listed) { return value < listed.due; };
    if (many_.empty() && count_ < few_.size()) {
        // After those due as early, so that timers due together tick in the order they started.
        const auto at = std::upper_bound(few_.begin(), few_.begin() + static_cast<std::ptrdiff_t>(count_), due, later);
        std::move_backward(at, few_.begin() + static_cast<std::ptrdiff_t>(count_), few_.begin() + static_cast<std::ptrdiff_t>(count_ + 1));
        *at = item;
        ++count_;
        return;
    }
    if (many_.empty())
        many_.assign(few_.begin(), few_.end());
    many_.insert(std::upper_bound(many_.begin(), many_.end(), due, later), item);
}

std::optional<Moment> TimerSchedule::RaiseDue(TimerHost& host)
{
    const Moment now = host.Now();
    // Resting ticks run again only to look at the pointer anew.
    const std::optional<Moment> lookDue = LookDue(host);
    const bool look = AnyResting(host) && (host.LookAnswered() || (lookDue && now >= *lookDue));
    if (look && !host.LookAnswered())
        host.LookAgain();
    Round round;
    for (const Slot& slot : slots_)
        if (Resting(slot, host) ? look && slot.due <= now : *DueAt(slot, host, now) <= now)
            round.Add({slot.due, slot.serial, slot.ticks});
    std::optional<Moment> nextLook;
    for (std::size_t i = 0; i < round.Size(); ++i) {
        Slot* slot = Find(round[i].serial);
        // Stopped, started anew or taken down with its window meanwhile, or raised already by a
        // handler's own round.
        if (!slot || slot->ticks != round[i].ticks)
            continue;
        const std::uint64_t serial = slot->serial;
        ++slot->ticks;
        const std::uintptr_t window = slot->window, id = slot->id;
        slot->due = NextDue(slot->start, slot->interval, now);
        const std::uint64_t changes = changes_, reads = pointerReads_;
        host.Tick(window, id);
        slot = Find(serial);
        if (!slot)
            continue;
        slot->due = NextDue(slot->start, slot->interval, host.Now());
        // Only a tick that follows the pointer is known to do the same while nothing moves: a
        // handler that reads nothing of it may go by the clock or by state of its own.
        const bool followed = pointerReads_ != reads;
        const bool still = followed && changes_ == changes && host.HearsPointer();
        // A change between two still ticks starts the count again.
        slot->stillTicks = !still ? 0 : slot->stillAfter == changes ? slot->stillTicks + 1 : 1;
        slot->stillAfter = changes_;
        // A told position comes when the compositor sends it, not at the tick: a tick between
        // two of a moving pointer sees none new. Only a second still tick says it stopped.
        if (slot->stillTicks >= (host.ToldEveryMove() ? 2u : 1u))
            slot->restsAt = changes_;
        else
            slot->restsAt.reset();
        if (followed && !slot->restsAt && (!nextLook || slot->due < *nextLook))
            nextLook = slot->due;
    }
    if (host.ToldEveryMove())
        return std::nullopt;
    if (!nextLook && AnyResting(host))
        nextLook = LookDue(host);
    return nextLook;
}

} // namespace forms
