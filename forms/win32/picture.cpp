#include "forms/picture.h"

#include "forms/errors.h"
#include "native.h"

namespace forms {

Picture::Picture() noexcept = default;
Picture::Picture(std::unique_ptr<Native> native) noexcept : native_(std::move(native)) {}
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
Picture::~Picture() = default;

Picture Picture::FromResource(const wchar_t* name)
{
    // A DIB section keeps the resource's own colours whatever the screen's depth.
    const auto bitmap = static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        throw Error("no such bitmap resource");
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof info, &info) != sizeof info) {
        DeleteObject(bitmap);
        throw Error("unreadable bitmap resource");
    }
    return Picture(std::make_unique<Native>(bitmap, info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight));
}

Picture Picture::FromPixels(std::int32_t width, std::int32_t height, std::span<const Color> colors)
{
    if (width <= 0 || height <= 0)
        throw Error("a picture needs at least one pixel");
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) != colors.size())
        throw Error("the colours do not fill the picture");

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, like the colours
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        throw Error("cannot create the picture");
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (const Color color : colors)
        *pixels++ = win32::ToDibPixel(color);
    return Picture(std::make_unique<Native>(bitmap, width, height));
}

std::uint32_t Picture::Handle() const noexcept
{
    return native_ ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(native_->bitmap)) : 0;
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
