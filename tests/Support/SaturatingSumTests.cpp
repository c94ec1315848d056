#include "Support/SaturatingSum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

using namespace duruzivoza;

namespace {

constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();

} // namespace

// Figures that fit add as usual; a sum past either end stops there (the
// saturating form) or is refused (the checked form).
TEST(SaturatingSum, StopsAtTheLimitItRanOverOrRefusesTheSum) {
    struct Case {
        std::int64_t first;
        std::int64_t second;
        std::int64_t saturated;
        std::optional<std::int64_t> checked;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {40, 2, 42, 42},
        {-40, 2, -38, -38},
        {most, 0, most, most},
        {most - 1, 1, most, most},
        {most, 1, most, std::nullopt},
        {1, most, most, std::nullopt},
        {most, most, most, std::nullopt},
        {least, -1, least, std::nullopt},
        {-1, least, least, std::nullopt},
        {least, most, -1, -1},
        {most, least, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.second);
        EXPECT_EQ(saturatingAdd(c.first, c.second), c.saturated);
        EXPECT_EQ(checkedAdd(c.first, c.second), c.checked);
    }
    static_assert(saturatingAdd(most, most) == most, "usable in constant expressions");
}
