#include "Services/LiveReadings/LiveReadings.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

TEST(LiveReadingValues, UsedFractionsClampAndGuardTheTotal) {
    struct Case {
        std::int64_t used, total;
        double fraction;
    };
    for (auto [used, total, fraction] : {Case{5, 0, 0}, Case{200, 100, 1}, Case{25, 100, 0.25}, Case{-5, 100, 0}}) {
        EXPECT_DOUBLE_EQ((MemoryReading{used, total, MemoryPressure::normal, 0}.usedFraction()), fraction)
            << used << "/" << total;
    }
    struct DiskCase {
        std::int64_t free, total;
        double fraction;
    };
    for (auto [free, total, fraction] :
         {DiskCase{900, 100, 0}, DiskCase{10, 0, 0}, DiskCase{0, 100, 1}, DiskCase{75, 100, 0.25}}) {
        EXPECT_DOUBLE_EQ((DiskReading{free, total}.usedFraction()), fraction) << free << "/" << total;
    }
}

TEST(LiveReadingValues, BatterySlotKeepsNoBatteryApartFromPendingAndUnreadable) {
    using Slot = LiveReading<std::optional<BatteryReading>>;
    auto none = Slot::measured(std::nullopt);
    EXPECT_NE(none, Slot::pending());
    EXPECT_NE(none, Slot::unreadable());
    EXPECT_NE(Slot::pending(), Slot::unreadable());
    ASSERT_TRUE(none.value().has_value());
    EXPECT_FALSE(none.value()->has_value());
    EXPECT_FALSE(Slot::pending().value().has_value());
    EXPECT_FALSE(Slot::unreadable().value().has_value());
    EXPECT_NE(LiveReading<double>::measured(0.0), LiveReading<double>::pending());
    EXPECT_EQ(LiveReading<double>::measured(0.5), LiveReading<double>::measured(0.5));
}

TEST(LiveReadingValues, ChangingAnySlotMakesSetsUnequal) {
    EXPECT_EQ(LiveReadings::pending(), LiveReadings::pending());
    std::vector<std::function<void(LiveReadings&)>> changes = {
        [](LiveReadings& r) { r.processor = LiveReading<double>::unreadable(); },
        [](LiveReadings& r) { r.memory = LiveReading<MemoryReading>::measured({}); },
        [](LiveReadings& r) { r.disk = LiveReading<DiskReading>::measured({}); },
        [](LiveReadings& r) { r.network = LiveReading<NetworkThroughput>::measured({}); },
        [](LiveReadings& r) { r.graphics = LiveReading<double>::measured(0); },
        [](LiveReadings& r) { r.battery = LiveReading<std::optional<BatteryReading>>::measured(std::nullopt); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        auto changed = LiveReadings::pending();
        changes[i](changed);
        EXPECT_NE(changed, LiveReadings::pending()) << "slot " << i;
    }
}
