// The pointer asked a tick ahead (question_ahead.h): one wake-up a moving tick instead of the
// timer's and then the reply's. The question is alone on its connection, so that nothing the
// program sends meanwhile waits behind it.
#include "question_ahead.h"

#include <cstring>
#include <string_view>

namespace forms::x11 {

namespace {

// The server's clock counts whole milliseconds from when it takes the Await: one more keeps the
// answer from coming before the tick is due.
constexpr auto Margin = std::chrono::milliseconds(1);

// libxcb-sync 1.15 reads each counter's name two bytes off (its struct is padded to 16 bytes),
// so the list is read as the protocol lays it out: counter, resolution, name length, name.
xcb_sync_counter_t FindServerTime(const xcb_sync_list_system_counters_reply_t& reply) noexcept
{
    constexpr std::string_view Wanted = "SERVERTIME";
    constexpr std::size_t Head = 14;
    const auto* item = reinterpret_cast<const std::uint8_t*>(&reply + 1);
    const auto* const end = reinterpret_cast<const std::uint8_t*>(&reply) + 32 + 4 * std::size_t{reply.length};
    for (std::uint32_t i = 0; i < reply.counters_len && item + Head <= end; ++i) {
        std::uint32_t counter = 0;
        std::uint16_t length = 0;
        std::memcpy(&counter, item, sizeof counter);
        std::memcpy(&length, item + 12, sizeof length);
        if (item + Head + length > end)
            break;
        if (std::string_view(reinterpret_cast<const char*>(item + Head), length) == Wanted)
            return counter;
        item += (Head + length + 3) & ~std::size_t{3};
    }
    return XCB_NONE;
}

// The second connection, opened at the first question; none for good where the server has no
// SYNC with a SERVERTIME counter, or the connection fails.
xcb_connection_t* Opened() noexcept
{
    Backend& b = State();
    if (!b.allowed.questionAhead)
        return nullptr;
    if (b.ahead.connection || b.ahead.unavailable)
        return b.ahead.connection.get();
    b.ahead.unavailable = true;
    // As with the first connection: a server that takes it and never answers ends the program.
    const AnswerDeadline deadline(b.displayName);
    ConnectionPtr c(xcb_connect(b.displayName.c_str(), nullptr));
    if (xcb_connection_has_error(c.get()))
        return nullptr;
    const xcb_query_extension_reply_t* sync = xcb_get_extension_data(c.get(), &xcb_sync_id);
    if (!sync || !sync->present)
        return nullptr;
    const auto version = Answer<xcb_sync_initialize_reply_t>(c.get(), xcb_sync_initialize(c.get(), 3, 1));
    const auto counters =
        Answer<xcb_sync_list_system_counters_reply_t>(c.get(), xcb_sync_list_system_counters(c.get()));
    if (!version || !counters)
        return nullptr;
    b.ahead.serverTime = FindServerTime(*counters);
    if (b.ahead.serverTime == XCB_NONE)
        return nullptr;
    // A counter of the program's own that lets a question that awaits go early, made before any
    // question names it.
    xcb_connection_t* own = b.connection.get();
    if (!Answer<xcb_sync_initialize_reply_t>(own, xcb_sync_initialize(own, 3, 1)))
        return nullptr;
    b.ahead.release = xcb_generate_id(own);
    xcb_sync_create_counter(own, b.ahead.release, {0, 0});
    Sync(own);
    b.ahead.unavailable = false;
    b.ahead.connection = std::move(c);
    return b.ahead.connection.get();
}

// The question awaiting is let go and its answer dropped. The counter is raised at once: the
// next question on the second connection waits behind this one until the server has seen it.
void Release() noexcept
{
    Backend& b = State();
    xcb_sync_change_counter(b.connection.get(), b.ahead.release, {0, 1});
    xcb_flush(b.connection.get());
    ++b.ahead.releases;
    xcb_discard_reply(b.ahead.connection.get(), b.ahead.awaiting->sequence);
    b.ahead.awaiting.reset();
}

void CloseForGood() noexcept
{
    Backend& b = State();
    b.ahead.connection.reset();
    b.ahead.awaiting.reset();
    b.ahead.unavailable = true;
}

} // namespace

void AskAhead(xcb_window_t window, Clock::time_point due) noexcept
{
    Backend& b = State();
    if (b.ahead.awaiting && b.ahead.awaiting->due <= due)
        return;
    xcb_connection_t* c = Opened();
    if (!c)
        return;
    if (b.ahead.awaiting)
        Release();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(due - Clock::now(), Clock::duration::zero()));
    const auto delay = static_cast<std::uint32_t>(std::min<std::chrono::milliseconds::rep>((wait + Margin).count(), 1 << 30));
    // Until the server's clock says the tick is due, or the program lets it go; no CounterNotify
    // events, as their threshold is never reached.
    constexpr xcb_sync_int64_t Never{0x7FFFFFFF, 0xFFFFFFFFu};
    const xcb_sync_waitcondition_t conditions[] = {
        {{b.ahead.serverTime, XCB_SYNC_VALUETYPE_RELATIVE, {0, delay}, XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON}, Never},
        {{b.ahead.release, XCB_SYNC_VALUETYPE_ABSOLUTE, {0, b.ahead.releases + 1}, XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON},
         Never}};
    xcb_sync_await(c, 2, conditions);
    b.ahead.awaiting = AheadQuestion::Question{xcb_query_pointer(c, window).sequence, window, due};
}

void FlushAhead() noexcept
{
    Backend& b = State();
    if (b.ahead.awaiting && xcb_flush(b.ahead.connection.get()) <= 0)
        CloseForGood();
}

int AheadDescriptor() noexcept
{
    const Backend& b = State();
    return b.ahead.awaiting ? xcb_get_file_descriptor(b.ahead.connection.get()) : -1;
}

Clock::time_point WaitEnd(Clock::time_point due) noexcept
{
    const auto& awaiting = State().ahead.awaiting;
    return awaiting && awaiting->due == due ? due + AheadPatience : due;
}

namespace {

// The answer, if it has come or, with `wait`, once it comes; then nothing awaits. Nothing while
// the server keeps it back, or when the question failed.
std::optional<AheadAnswer> TakeAnswer(bool wait) noexcept
{
    Backend& b = State();
    if (!b.ahead.awaiting)
        return std::nullopt;
    xcb_connection_t* c = b.ahead.connection.get();
    const AheadQuestion::Question question = *b.ahead.awaiting;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (wait) {
        reply = xcb_wait_for_reply(c, question.sequence, &error);
    } else if (xcb_poll_for_reply(c, question.sequence, &reply, &error) == 0) {
        if (xcb_connection_has_error(c))
            CloseForGood();
        return std::nullopt;  // still kept back, or on its way
    }
    NoteError(error);  // BadWindow: the window went meanwhile
    b.ahead.awaiting.reset();
    if (xcb_connection_has_error(c))
        CloseForGood();
    if (!reply)
        return std::nullopt;  // the window went meanwhile
    return AheadAnswer{Owned<xcb_query_pointer_reply_t>(static_cast<xcb_query_pointer_reply_t*>(reply)), question.window};
}

} // namespace

std::optional<AheadAnswer> TakeArrivedAnswer() noexcept
{
    return TakeAnswer(false);
}

std::optional<AheadAnswer> TakeDueAnswer() noexcept
{
    const auto& awaiting = State().ahead.awaiting;
    if (!awaiting || awaiting->due > Clock::now())
        return std::nullopt;
    return TakeAnswer(true);
}

bool AnsweredAheadThisPass() noexcept
{
    const Backend& b = State();
    return b.lastPointer && b.lastPointer->askedAhead && b.lastPointer->pass == b.pass;
}

void LetAheadGo() noexcept
{
    if (State().ahead.awaiting)
        Release();
}

} // namespace forms::x11
