#include "Modules/Cache/TemporaryThresholds.h"

#include <gtest/gtest.h>

using duruzivoza::TemporaryThresholds;

TEST(TemporaryThresholds, ClampsSoActiveIsAtMostStale) {
    EXPECT_EQ(TemporaryThresholds::standard(), TemporaryThresholds(604800, 3600));
    EXPECT_EQ(TemporaryThresholds(100, 500), TemporaryThresholds(500, 500));
    const TemporaryThresholds negative(100, -5);
    EXPECT_EQ(negative.activeAge, 0);
    EXPECT_EQ(negative.staleAge, 100);
    EXPECT_EQ(TemporaryThresholds(-10, -5), TemporaryThresholds(0, 0));
}
