/*
 * Makes pictures and answers for their size and handle through a Native that one Picture owns.
 * Both factories check their input before building it and throw Error when it will not do. A
 * default-made or moved-from picture has no Native, and its getters return 0.
 */
#include "forms/picture.h"

#include "forms/errors.h"
#include "image_files.h"
#include "native.h"
#include "resources.h"

namespace forms {

namespace {

// Pictures live in memory here, so their handles are only names: new for every picture, never 0.
std::uint32_t NewHandle() noexcept
{
    static std::uint32_t last = 0;
    // After 4294967295 the count wraps to 0, which stands for no picture, so it steps on to 1.
    if (++last == 0)
        ++last;
    return last;
}

} // namespace

Picture::Picture() noexcept = default;
Picture::Picture(std::unique_ptr<Native> native) noexcept : native_(std::move(native)) {}
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
Picture::~Picture() = default;

Picture Picture::FromResource(const wchar_t* name)
{
    const x11::Resource* resource = name ? x11::FindResource(name) : nullptr;
    if (!resource)
        throw Error("no such bitmap resource");
    auto native = std::make_unique<Native>();
    // The colours stay empty, which is how Native::At knows to read the resource.
    native->resource = x11::ReadBmp({resource->bytes, resource->size});
    native->width = native->resource.Width();
    native->height = native->resource.Height();
    native->handle = NewHandle();
    return Picture(std::move(native));
}

Picture Picture::FromPixels(std::int32_t width, std::int32_t height, std::span<const Color> colors)
{
    if (width <= 0 || height <= 0)
        throw Error("a picture needs at least one pixel");
    // Multiplied in 64 bits: 65536 x 65536 cut to 32 bits would be 0 and match an empty span.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) != colors.size())
        throw Error("the colours do not fill the picture");
    auto native = std::make_unique<Native>();
    native->width = width;
    native->height = height;
    native->colors.reserve(colors.size());
    // Only the three channel bytes are kept: 0xFF102030 is stored as 0x102030.
    for (const Color color : colors)
        native->colors.push_back(color & 0xFFFFFFu);
    native->handle = NewHandle();
    return Picture(std::move(native));
}

std::uint32_t Picture::Handle() const noexcept
{
    return native_ ? native_->handle : 0;
}

std::int32_t Picture::Width() const noexcept
{
    return native_ ? native_->width : 0;
}

std::int32_t Picture::Height() const noexcept
{
    return native_ ? native_->height : 0;
}

} // namespace forms
