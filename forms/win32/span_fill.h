#pragma once
// Rows of one colour gathered and filled together: one region and one fill for many of them,
// where a PatBlt each would be a call into the system each.
#include <windows.h>

namespace forms::win32 {

class SpanFill {
public:
    // The spans that follow go to `dc` in `color`.
    void Begin(HDC dc, COLORREF color) noexcept;
    // Columns left..right - 1 of the row.
    void Add(LONG row, LONG left, LONG right) noexcept;
    // Fills what has been gathered.
    void Send() noexcept;

private:
    static constexpr DWORD Capacity = 256;
    struct Data {
        RGNDATAHEADER header;
        RECT rects[Capacity];
    } data_{};
    HDC dc_ = nullptr;
    COLORREF color_ = 0;
};

} // namespace forms::win32
