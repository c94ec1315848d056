#include "Support/TextOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace duruzivoza;

namespace {

std::vector<std::string> sorted(std::vector<std::string> names, bool (*less)(std::string_view, std::string_view)) {
    std::stable_sort(names.begin(), names.end(),
                     [less](const std::string& a, const std::string& b) { return less(a, b); });
    return names;
}

} // namespace

TEST(TextOrder, FinderOrderComparesNumbersByValueAndIgnoresCase) {
    EXPECT_EQ(sorted({"Installer 10.dmg", "installer 9.dmg", "Alpha.pkg"}, TextOrder::finderLess),
              (std::vector<std::string>{"Alpha.pkg", "installer 9.dmg", "Installer 10.dmg"}));
    EXPECT_EQ(sorted({"Profile 10", "Default", "Profile 2"}, TextOrder::finderLess),
              (std::vector<std::string>{"Default", "Profile 2", "Profile 10"}));
    // Names differing only in case keep the order they came in.
    EXPECT_EQ(sorted({"b.dmg", "A.dmg", "a.dmg"}, TextOrder::finderLess),
              (std::vector<std::string>{"A.dmg", "a.dmg", "b.dmg"}));
    EXPECT_EQ(sorted({"a.dmg", "b.dmg", "A.dmg"}, TextOrder::finderLess),
              (std::vector<std::string>{"a.dmg", "A.dmg", "b.dmg"}));
}

TEST(TextOrder, PlainOrderIsCodePointOrderOfComposedText) {
    EXPECT_EQ(sorted({"b1", "a3", "B2", "iPhone2", "iPhone10", "ipad"}, TextOrder::plainLess),
              (std::vector<std::string>{"B2", "a3", "b1", "iPhone10", "iPhone2", "ipad"}));
    // A decomposed "é" sorts as the composed one (U+00E9): after "f", although its bytes begin with "e".
    const std::string decomposed = "e\u0301";
    EXPECT_TRUE(TextOrder::plainLess("f", decomposed));
    EXPECT_FALSE(TextOrder::plainLess(decomposed, "f"));
    EXPECT_FALSE(TextOrder::plainLess(decomposed, "\u00e9"));
    EXPECT_FALSE(TextOrder::plainLess("\u00e9", decomposed));
    // Bytes that are not UTF-8 still order, by their bytes.
    EXPECT_TRUE(TextOrder::plainLess(std::string("a\xff"), std::string("b")));
    EXPECT_TRUE(TextOrder::plainLess("", "a"));
}
