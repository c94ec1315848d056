#include "Platform/ExecutableLocation.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

// A program replaced while it runs (a package upgrade) is still known by its
// place, where the new program now lies.
TEST(ExecutableLocation, ThePlaceOfAReplacedProgramLosesTheKernelsMark) {
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/deruzev", "/usr/bin/deruzev"},
        {"/usr/bin/deruzev (deleted)", "/usr/bin/deruzev"},
        {"/opt/my (deleted) tools/deruzev", "/opt/my (deleted) tools/deruzev"},
        {" (deleted)", " (deleted)"},
    };
    for (const auto& [link, place] : cases) {
        EXPECT_EQ(ExecutableLocation::placeOf(link), std::filesystem::path(place)) << link;
    }
    const auto own = ExecutableLocation::executable();
    ASSERT_TRUE(own);
    EXPECT_TRUE(std::filesystem::exists(*own));
}
