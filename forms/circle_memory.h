#pragma once
#include "forms/circle_raster.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace forms {

// The spans of the circles of one round of drawing (a tick), kept for the next round: a circle
// drawn as the same call of the round drew it last time is not worked out again. The spans are
// CircleSpans' exactly: a disc is a function of its centre and radius, and what is kept is
// compared in full (those, the fill, the area).
class CircleMemory {
public:
    // Room for `spans` spans of kept circles; a circle beyond it is worked out every time.
    explicit CircleMemory(std::size_t spans);

    // So that working a circle out allocates nothing later, up to these many spans.
    void Reserve(std::size_t outline, std::size_t inside);
    // The calls from here on are compared with the last round's, from its first.
    void NewRound() noexcept { next_ = 0; }

    struct Spans {
        std::span<const Span> outline, inside;
    };
    // CircleSpans(Disc(cx, cy, radius), filled, width, height). Valid until the next call.
    Spans Circle(double cx, double cy, double radius, bool filled, std::int32_t width, std::int32_t height);

    // How many circles have been worked out rather than remembered.
    std::size_t WorkedOut() const noexcept { return workedOut_; }

private:
    struct Kept {
        double cx, cy, radius;
        bool filled;
        std::int32_t width, height;
        std::size_t offset, outline, inside;  // where in the store, how many of each
    };
    static constexpr std::size_t KeptCalls = 16;  // of a round

    std::unique_ptr<Span[]> store_;
    std::size_t capacity_;
    std::vector<Kept> kept_;  // the calls of the round, from the first, as long as they fit
    std::size_t next_ = 0;
    std::size_t workedOut_ = 0;
    std::vector<Span> outline_, inside_;  // where a circle is worked out
};

} // namespace forms
