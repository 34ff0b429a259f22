#pragma once
#include <gtest/gtest.h>

#include <string>

namespace testcases {

// A parameterised case's name from its description, for gtest: "a centre that is no number"
// becomes "ACentreThatIsNoNumber".
struct NameFromWhat {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        std::string name;
        bool upper = true;
        for (const char c : std::string(info.param.what)) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            if (!letter && !digit) {
                upper = true;
                continue;
            }
            name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            upper = false;
        }
        return name.empty() ? "Case" + std::to_string(info.index) : name;
    }
};

} // namespace testcases
