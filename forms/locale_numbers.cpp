#include "forms/numbers.h"
#include "forms/text.h"

namespace forms {

std::wstring ToText(float value)
{
    return ToText(value, DecimalSeparator());
}

} // namespace forms
