// Pictures as GDI bitmaps.
#include "forms/errors.h"
#include "forms/platform/image.h"
#include "native.h"

namespace forms::platform {

std::unique_ptr<Image> LoadBitmapResource(const wchar_t* name)
{
    // A DIB section keeps the resource's own colours whatever the screen's depth.
    const auto bitmap = static_cast<HBITMAP>(
        LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!bitmap)
        return nullptr;
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof info, &info) != sizeof info) {
        DeleteObject(bitmap);
        throw Error("unreadable bitmap resource");
    }
    return std::make_unique<win32::Bitmap>(bitmap, info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight);
}

std::unique_ptr<Image> ImageFromPixels(std::int32_t width, std::int32_t height, std::span<const Color> colors)
{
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
    return std::make_unique<win32::Bitmap>(bitmap, width, height);
}

} // namespace forms::platform
