#pragma once
#include "forms/platform/image.h"

#include <cstdint>
#include <memory>
#include <span>

namespace forms {

// A picture held by the system: the background picture of a form.
class Picture {
public:
    Picture() noexcept;  // no picture: its handle is 0
    Picture(Picture&&) noexcept;
    Picture& operator=(Picture&&) noexcept;
    ~Picture();

    // A bitmap resource of the executable; raises if there is none of that name.
    static Picture FromResource(const wchar_t* name);
    // Rows top to bottom, each `width` colours.
    static Picture FromPixels(std::int32_t width, std::int32_t height, std::span<const Color> colors);

    // The system's handle of the picture, 0 when there is none.
    std::uint32_t Handle() const noexcept;
    std::int32_t Width() const noexcept;   // pixels
    std::int32_t Height() const noexcept;  // pixels

    // What the backend holds; null without a picture.
    const platform::Image* Image() const noexcept { return image_.get(); }

private:
    explicit Picture(std::unique_ptr<platform::Image> image) noexcept;
    std::unique_ptr<platform::Image> image_;
};

} // namespace forms
