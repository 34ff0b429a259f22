#include "properties.h"

#include <climits>

namespace forms::x11 {

std::vector<unsigned long> Property32(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // A length far past any property this backend reads, so one request fetches it whole.
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, False, type, &actualType, &actualFormat,
                           &count, &remaining, &data) != Success)
        return {};
    std::vector<unsigned long> items;
    if (data && actualType == type && actualFormat == 32) {
        // Xlib widens each item with its sign; the property holds 32 bits.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            items.push_back(longs[i] & 0xFFFFFFFFu);
    }
    if (data)
        XFree(data);
    return items;
}

void SetProperty32(Display* display, Window window, Atom property, Atom type, const std::vector<unsigned long>& items)
{
    const int count = items.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(items.size());
    XChangeProperty(display, window, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), count);
}

} // namespace forms::x11
