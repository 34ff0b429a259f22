#include "forms/display_names.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayKey, NamesTheServerNotTheScreen)
{
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {":0", ":0"},
        {":0.1", ":0"},  // another screen of the same server
        {":1", ":1"},
        {"unix:0", ":0"},
        {"unix:0.2", ":0"},
        {"localhost:10.0", "localhost:10"},
        {"remote.example.org:3", "remote.example.org:3"},
        {"[::1]:2.0", "[::1]:2"},
        {"/tmp/launch-Ab12/org.xquartz:0", "%2Ftmp%2Flaunch-Ab12%2Forg.xquartz:0"},
        {"h st:1", "h%20st:1"},
        {"", ""},
        {"no colon", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::DisplayKey(c.name), c.key) << c.name;
}

} // namespace
