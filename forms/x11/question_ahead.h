#pragma once
// The pointer asked a tick ahead, and the rules of it in one place. After a tick that followed
// the pointer, the next tick's question is asked at once on a second connection, behind a SYNC
// Await on the server's SERVERTIME counter: the server keeps it back until the tick is due and
// answers it then, as fresh as a question asked at the tick, and the answer is what wakes the
// loop. The answer serves only the pass of the loop in which it arrives; one come early, or for
// another window, is only recorded. A question kept back for later is let go when a tick due
// sooner wants one: the Await's other condition is a counter of the program's own.
#include "backend.h"

namespace forms::x11 {

// A tick whose question was asked ahead would only wait for the answer: the loop sleeps until
// the answer wakes it, however late the server sends it, and its own timeout is only for a
// server that keeps it back far longer. Woken at the tick instead, a late answer would wake it a
// second time.
inline constexpr auto AheadPatience = std::chrono::milliseconds(100);

// The pointer, in `window`, asked now and answered by the server once `due` has come; nothing
// when a question for `due` or sooner awaits already, or the server cannot hold one back. One
// awaiting a later due is let go.
void AskAhead(xcb_window_t window, Clock::time_point due) noexcept;
// Sends the question. After the tick's drawing, so that one wake-up of the server serves both.
void FlushAhead() noexcept;
// When the loop's wait for a tick due then ends: later, when the answer asked for that tick is
// to wake it.
Clock::time_point WaitEnd(Clock::time_point due) noexcept;
// What the loop waits on for the answer: the second connection while a question awaits on it,
// else -1.
int AheadDescriptor() noexcept;
// At the start of a pass: the answer, should it have come; it serves this pass.
std::optional<AheadAnswer> TakeArrivedAnswer() noexcept;
// When a tick asks: the answer to the question asked for it, once it comes, when its due has
// come; nothing when no question is due yet, or the question failed.
std::optional<AheadAnswer> TakeDueAnswer() noexcept;
// Whether the pointer's last answer is one asked ahead that came in this pass.
bool AnsweredAheadThisPass() noexcept;
// Lets a question that awaits go, its answer dropped.
void LetAheadGo() noexcept;

} // namespace forms::x11
