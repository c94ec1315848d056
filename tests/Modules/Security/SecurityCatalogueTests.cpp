#include "Modules/Security/SecurityCatalogue.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using namespace std::chrono;

TEST(SecurityCatalogue, IsRecentAtTheWindowsEdges) {
    const system_clock::time_point now{seconds(1'700'000'000)};
    struct Case {
        const char* name;
        std::optional<system_clock::time_point> date;
        bool recent;
    };
    const Case cases[] = {
        {"exactly 30 days", now - seconds(2'592'000), true},
        {"one second older", now - seconds(2'592'001), false},
        {"now", now, true},
        {"one second in the future", now + seconds(1), false},
        {"absent", std::nullopt, false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(SecurityCatalogue::isRecent(testCase.date, now), testCase.recent) << testCase.name;
    }
}

TEST(SecurityCatalogue, SealStatusesAreExactlyTheFour) {
    for (std::int32_t status : {-67054, -67055, -67056, -67057}) {
        EXPECT_TRUE(SecurityCatalogue::isSealStatus(status)) << status;
    }
    for (std::int32_t status : {-67050, -67053, -67058, 0, -66992, 67054}) {
        EXPECT_FALSE(SecurityCatalogue::isSealStatus(status)) << status;
    }
    EXPECT_FALSE(SecurityCatalogue::alteredContentStatuses().contains(-67056));
}

TEST(SecurityCatalogue, ApplicationFoldersFollowRootThenHome) {
    auto folders = SecurityCatalogue::applicationDirectories("/home/ada", "/tmp/root");
    EXPECT_EQ(folders, (std::vector<std::filesystem::path>{"/tmp/root/Applications", "/home/ada/Applications"}));
}
