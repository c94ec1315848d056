#include "Support/ValidUtf8.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

TEST(ValidUtf8, ReplacesEachIllFormedSubpart) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"T\xC3\xBCrk\xC3\xA7\x65 \xF0\x9F\x98\x80", "T\xC3\xBCrk\xC3\xA7\x65 \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + replacement + "b"},
        {"\x80\x80", replacement + replacement},
        {"\xC0\xAF", replacement + replacement},                                     // overlong "/"
        {"\xED\xA0\x80", replacement + replacement + replacement},                   // surrogate
        {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement}, // above U+10FFFF
        {"\xE2\x82", replacement},                                                   // cut short at the end
        {"\xE2\x82z", replacement + "z"},                                            // cut short before ASCII
        {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validUtf8(c.input), c.expected);
        EXPECT_EQ(isValidUtf8(c.input), c.input == c.expected);
    }
}
