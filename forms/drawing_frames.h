#pragma once
// A tick's drawing, held until the tick ends. Drawing that paints fixed colours over fixed pixels
// leaves, done again, what it left the first time: so when a tick would draw exactly what the
// tick before drew and nothing else has changed the pixels since, none of it need be sent.
#include "forms/picture.h"

#include <cstddef>
#include <span>
#include <vector>

namespace forms {

// Span is a row's columns: row, left, right. A call names its target (where it draws: the
// backend's image or the screen, say) by a number of the caller's.
template <class Span>
class DrawingFrames {
public:
    // Room for a tick of this many calls and spans in all, set aside once; a tick that draws more
    // is sent as it draws.
    DrawingFrames(std::size_t calls, std::size_t spans)
    {
        for (Frame* frame : {&current_, &last_}) {
            frame->calls.reserve(calls);
            frame->spans.reserve(spans);
        }
    }

    // A tick begins; one begun inside another belongs to the outer one.
    void Begin() noexcept
    {
        if (depth_++ > 0)
            return;
        current_.Clear();
        spoiled_ = false;
    }

    // Spans of one colour: held for the end of the tick (true), or else to be sent by the caller
    // now (false), once `send(target, color, spans)` has been given what was held before them.
    template <class Send>
    bool Hold(int target, Color color, std::span<const Span> spans, Send&& send)
    {
        if (depth_ == 0) {
            lastShown_ = false;  // drawn outside a tick: the pixels are not the last tick's
            return false;
        }
        if (!spoiled_ && current_.calls.size() < current_.calls.capacity() &&
            spans.size() <= current_.spans.capacity() - current_.spans.size()) {
            current_.calls.push_back(Call{target, color, current_.spans.size(), spans.size()});
            current_.spans.insert(current_.spans.end(), spans.begin(), spans.end());
            return true;
        }
        Release(send);
        return false;
    }

    // Sends what is held at once and compares nothing this tick: the pixels are wanted now (a
    // read), or something else is about to change them.
    template <class Send>
    void Release(Send&& send)
    {
        if (depth_ == 0)
            return;  // nothing is held
        if (!spoiled_)
            SendAll(current_, send);
        spoiled_ = true;
    }

    // The tick is over: what it held is sent, unless it repeats the tick before on pixels that
    // nothing else has changed since. True when anything was sent.
    template <class Send>
    bool End(Send&& send)
    {
        if (depth_ == 0 || --depth_ > 0)
            return false;
        if (spoiled_) {
            lastShown_ = false;
            return true;
        }
        const bool repeat = lastShown_ && current_ == last_;
        if (!repeat)
            SendAll(current_, send);
        std::swap(current_, last_);
        lastShown_ = true;
        return !repeat && !last_.calls.empty();
    }

    // Something other than a tick's drawing has changed the pixels: a repaint, a new picture.
    void Changed() noexcept { lastShown_ = false; }

private:
    struct Call {
        int target;
        Color color;
        std::size_t first, count;
        bool operator==(const Call&) const = default;
    };
    struct Frame {
        std::vector<Call> calls;
        std::vector<Span> spans;
        void Clear() noexcept
        {
            calls.clear();
            spans.clear();
        }
        bool operator==(const Frame& other) const noexcept
        {
            if (calls != other.calls || spans.size() != other.spans.size())
                return false;
            for (std::size_t i = 0; i < spans.size(); ++i) {
                const Span &a = spans[i], &b = other.spans[i];
                if (a.row != b.row || a.left != b.left || a.right != b.right)
                    return false;
            }
            return true;
        }
    };

    template <class Send>
    static void SendAll(const Frame& frame, Send& send)
    {
        for (const Call& call : frame.calls)
            send(call.target, call.color, std::span<const Span>(frame.spans.data() + call.first, call.count));
    }

    Frame current_, last_;
    int depth_ = 0;
    bool spoiled_ = false;    // this tick's drawing has gone out as it came
    bool lastShown_ = false;  // the pixels are what the last tick left
};

} // namespace forms
