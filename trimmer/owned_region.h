#pragma once
#include "winapi.h"

#include <memory>
#include <type_traits>

// Owns a region handle until it is handed to a window.
struct RegionDeleter {
    void operator()(HRGN region) const noexcept { DeleteObject(region); }
};
using Region = std::unique_ptr<std::remove_pointer_t<HRGN>, RegionDeleter>;
