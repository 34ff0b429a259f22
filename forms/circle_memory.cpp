#include "forms/circle_memory.h"

#include <algorithm>

namespace forms {

// Not value-initialised: only what is kept is written, and only that memory is touched.
CircleMemory::CircleMemory(std::size_t spans) : store_(new Span[spans]), capacity_(spans)
{
    kept_.reserve(KeptCalls);
}

void CircleMemory::Reserve(std::size_t outline, std::size_t inside)
{
    outline_.reserve(outline);
    inside_.reserve(inside);
}

CircleMemory::Spans CircleMemory::Circle(double cx, double cy, double radius, bool filled, std::int32_t width,
                                         std::int32_t height)
{
    const std::size_t call = next_;
    if (next_ < KeptCalls)
        ++next_;
    if (call < kept_.size()) {
        const Kept& k = kept_[call];
        if (k.cx == cx && k.cy == cy && k.radius == radius && k.filled == filled && k.width == width && k.height == height)
            return {{store_.get() + k.offset, k.outline}, {store_.get() + k.offset + k.outline, k.inside}};
    }
    ++workedOut_;
    outline_.clear();
    inside_.clear();
    CircleSpans(Disc(cx, cy, radius), filled, width, height, outline_, inside_);
    const Spans worked{outline_, inside_};
    // Kept in call order, each after the one before: one of another size leaves no room for the
    // calls after it, which are worked out again next round.
    const std::size_t count = outline_.size() + inside_.size();
    if (call > kept_.size() || call >= KeptCalls)
        return worked;
    if (call < kept_.size() && kept_[call].outline + kept_[call].inside != count)
        kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(call), kept_.end());
    const std::size_t offset = call == 0 ? 0 : kept_[call - 1].offset + kept_[call - 1].outline + kept_[call - 1].inside;
    if (count > capacity_ - offset) {
        kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(call), kept_.end());
        return worked;
    }
    std::copy(outline_.begin(), outline_.end(), store_.get() + offset);
    std::copy(inside_.begin(), inside_.end(), store_.get() + offset + outline_.size());
    const Kept k{cx, cy, radius, filled, width, height, offset, outline_.size(), inside_.size()};
    if (call < kept_.size())
        kept_[call] = k;
    else
        kept_.push_back(k);
    return {{store_.get() + offset, k.outline}, {store_.get() + offset + k.outline, k.inside}};
}

} // namespace forms
