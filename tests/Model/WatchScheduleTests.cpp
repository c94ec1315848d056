#include "Model/WatchDecision.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using namespace std::chrono_literals;

namespace {

const std::chrono::system_clock::time_point scheduleNow = std::chrono::system_clock::from_time_t(1'700'000'000);
constexpr std::int64_t gigabyte = 1'000'000'000;

} // namespace

TEST(WatchInterval, RawValuesSecondsAndLabels) {
    EXPECT_EQ(fromRawValue<WatchInterval>(std::string_view("daily")), WatchInterval::daily);
    EXPECT_EQ(fromRawValue<WatchInterval>(std::string_view("weekly")), WatchInterval::weekly);
    EXPECT_EQ(fromRawValue<WatchInterval>(std::string_view("off")), WatchInterval::off);
    EXPECT_EQ(fromRawValue<WatchInterval>(std::string_view("Daily")), std::nullopt);
    EXPECT_EQ(fromRawValue<WatchInterval>(std::string_view("OFF")), std::nullopt);
    EXPECT_EQ(fromRawValue<WatchInterval>(std::string_view("")), std::nullopt);

    EXPECT_EQ(seconds(WatchInterval::off), std::nullopt);
    EXPECT_EQ(seconds(WatchInterval::daily), 86400.0);
    EXPECT_EQ(seconds(WatchInterval::weekly), 604800.0);
    EXPECT_EQ(label(WatchInterval::weekly), L("watch.interval.weekly"));
    EXPECT_EQ(id(WatchInterval::daily), "daily");
}

TEST(WatchThreshold, RawValuesAndDecimalBytes) {
    EXPECT_EQ(fromRawValue<WatchThreshold>(1), WatchThreshold::oneGigabyte);
    EXPECT_EQ(fromRawValue<WatchThreshold>(5), WatchThreshold::fiveGigabytes);
    EXPECT_EQ(fromRawValue<WatchThreshold>(10), WatchThreshold::tenGigabytes);
    for (int raw : {0, 2, -5, 1000}) {
        EXPECT_EQ(fromRawValue<WatchThreshold>(raw), std::nullopt) << raw;
    }
    EXPECT_EQ(bytes(WatchThreshold::oneGigabyte), 1'000'000'000);
    EXPECT_EQ(bytes(WatchThreshold::fiveGigabytes), 5'000'000'000);
    EXPECT_EQ(bytes(WatchThreshold::tenGigabytes), 10'000'000'000);
}

TEST(WatchDecision, IsDue) {
    struct Case {
        const char* name;
        WatchInterval interval;
        std::optional<std::chrono::system_clock::time_point> last;
        bool expected;
    };
    const Case cases[] = {
        {"daily, never looked", WatchInterval::daily, std::nullopt, true},
        {"off, never looked", WatchInterval::off, std::nullopt, false},
        {"off, long ago", WatchInterval::off, scheduleNow - 1000h, false},
        {"weekly, exactly a week", WatchInterval::weekly, scheduleNow - 604800s, true},
        {"weekly, a second short", WatchInterval::weekly, scheduleNow - 604799s, false},
        {"weekly, a millisecond short", WatchInterval::weekly, scheduleNow - 604800s + 1ms, false},
        {"daily, exactly a day", WatchInterval::daily, scheduleNow - 86400s, true},
        {"daily, a week", WatchInterval::daily, scheduleNow - 604800s, true},
        {"daily, last look in the future", WatchInterval::daily, scheduleNow + 3600s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WatchDecision::isDue(c.interval, c.last, scheduleNow), c.expected) << c.name;
    }
    // A last look in the future becomes due once the clock passes it by the interval.
    auto future = scheduleNow + 3600s;
    EXPECT_FALSE(WatchDecision::isDue(WatchInterval::daily, future, future + 86399s));
    EXPECT_TRUE(WatchDecision::isDue(WatchInterval::daily, future, future + 86400s));
}

TEST(WatchDecision, OnlyGrowthSinceTheLastNoticeCounts) {
    // 7.5 GB reclaimable, 3 GB already reported, 5 GB threshold: 4.5 GB is not enough.
    std::int64_t reclaimable = 7'500'000'000;
    std::int64_t reported = 3 * gigabyte;
    bool said = WatchDecision::isWorthSaying(reclaimable, reported, WatchThreshold::fiveGigabytes);
    EXPECT_FALSE(said);
    EXPECT_EQ(WatchDecision::reportedAfterLooking(reclaimable, reported, said), 3 * gigabyte);

    EXPECT_TRUE(WatchDecision::isWorthSaying(8 * gigabyte, 3 * gigabyte, WatchThreshold::fiveGigabytes));
    EXPECT_TRUE(WatchDecision::isWorthSaying(gigabyte, 0, WatchThreshold::oneGigabyte));
    EXPECT_FALSE(WatchDecision::isWorthSaying(gigabyte - 1, 0, WatchThreshold::oneGigabyte));
    EXPECT_FALSE(WatchDecision::isWorthSaying(std::numeric_limits<std::int64_t>::max(),
                                              std::numeric_limits<std::int64_t>::max(), WatchThreshold::tenGigabytes));
    EXPECT_TRUE(WatchDecision::isWorthSaying(std::numeric_limits<std::int64_t>::max(),
                                             std::numeric_limits<std::int64_t>::min(), WatchThreshold::tenGigabytes));
}

TEST(WatchDecision, RememberedFigureDropsWithTheSpaceAndRisesOnlyWhenSaid) {
    // 2 GB after 3 GB had been reported: nothing said, the figure drops to 2 GB ...
    std::int64_t reported = 3 * gigabyte;
    bool said = WatchDecision::isWorthSaying(2 * gigabyte, reported, WatchThreshold::fiveGigabytes);
    EXPECT_FALSE(said);
    reported = WatchDecision::reportedAfterLooking(2 * gigabyte, reported, said);
    EXPECT_EQ(reported, 2 * gigabyte);

    // ... so that a later rise to 7 GB (a gain of 5 GB) is worth saying.
    said = WatchDecision::isWorthSaying(7 * gigabyte, reported, WatchThreshold::fiveGigabytes);
    EXPECT_TRUE(said);
    reported = WatchDecision::reportedAfterLooking(7 * gigabyte, reported, said);
    EXPECT_EQ(reported, 7 * gigabyte);

    // Growth that was not said is not remembered.
    EXPECT_EQ(WatchDecision::reportedAfterLooking(9 * gigabyte, 7 * gigabyte, false), 7 * gigabyte);
}
