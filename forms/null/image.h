#pragma once
// A picture held in memory, as the windows paint it.
#include "forms/platform/image.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace forms::null {

class NullImage final : public platform::Image {
public:
    NullImage(std::uint32_t handle, std::int32_t width, std::int32_t height, std::vector<Color> pixels)
        : Image(width, height), handle_(handle), pixels_(std::move(pixels))
    {
    }
    std::uint32_t Handle() const noexcept override { return handle_; }
    // Row y, counted from the top: Width() colours.
    const Color* Row(std::int32_t y) const noexcept
    {
        return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width());
    }

private:
    std::uint32_t handle_;
    std::vector<Color> pixels_;
};

} // namespace forms::null
