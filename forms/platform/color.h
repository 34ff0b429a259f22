#pragma once
// A colour as Windows writes it, for pictures, forms and the files they come from.
#include <cstdint>

namespace forms {

using Color = std::uint32_t;  // &H00BBGGRR: red in the low byte, blue in the third

} // namespace forms
