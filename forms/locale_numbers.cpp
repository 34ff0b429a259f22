#include "forms/numbers.h"
#include "forms/platform/text.h"

namespace forms {

std::wstring ToText(float value)
{
    return ToText(value, DecimalSeparator());
}

} // namespace forms
