// Pictures in memory: made from colours, or read from the bitmaps compiled into the program.
#include "forms/null/image.h"

#include "forms/image_files.h"
#include "forms/null/state.h"
#include "forms/posix/resources.h"

#include <span>
#include <utility>

namespace forms::platform {

namespace {

std::unique_ptr<Image> Held(std::int32_t width, std::int32_t height, std::vector<Color> pixels)
{
    null::State& state = null::TheState();
    auto image = std::make_unique<null::NullImage>(state.lastImage + 1, width, height, std::move(pixels));
    ++state.lastImage;
    return image;
}

} // namespace

std::unique_ptr<Image> LoadBitmapResource(const wchar_t* name)
{
    const posix::Resource* resource = posix::FindResource(name);
    if (!resource)
        return nullptr;
    const BitmapPixels bitmap = ReadBmp(std::span(resource->bytes, resource->size));
    std::vector<Color> pixels;
    pixels.reserve(static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height()));
    for (std::int32_t y = 0; y < bitmap.Height(); ++y)
        for (std::int32_t x = 0; x < bitmap.Width(); ++x)
            pixels.push_back(bitmap.At(x, y));
    return Held(bitmap.Width(), bitmap.Height(), std::move(pixels));
}

std::unique_ptr<Image> ImageFromPixels(std::int32_t width, std::int32_t height, std::span<const Color> colors)
{
    std::vector<Color> pixels;
    pixels.reserve(colors.size());
    for (const Color color : colors)
        pixels.push_back(color & 0xFFFFFFu);
    return Held(width, height, std::move(pixels));
}

} // namespace forms::platform
