#include "forms/picture.h"

#include "forms/errors.h"

namespace forms {

Picture::Picture() noexcept = default;
Picture::Picture(std::unique_ptr<platform::Image> image) noexcept : image_(std::move(image)) {}
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
Picture::~Picture() = default;

Picture Picture::FromResource(const wchar_t* name)
{
    std::unique_ptr<platform::Image> image = name ? platform::LoadBitmapResource(name) : nullptr;
    if (!image)
        throw Error("no such bitmap resource");
    return Picture(std::move(image));
}

Picture Picture::FromPixels(std::int32_t width, std::int32_t height, std::span<const Color> colors)
{
    if (width <= 0 || height <= 0)
        throw Error("a picture needs at least one pixel");
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) != colors.size())
        throw Error("the colours do not fill the picture");
    return Picture(platform::ImageFromPixels(width, height, colors));
}

std::uint32_t Picture::Handle() const noexcept
{
    return image_ ? image_->Handle() : 0;
}

std::int32_t Picture::Width() const noexcept
{
    return image_ ? image_->Width() : 0;
}

std::int32_t Picture::Height() const noexcept
{
    return image_ ? image_->Height() : 0;
}

} // namespace forms
