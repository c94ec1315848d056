#include "Store/DiskMap/DiskMapTexts.h"

#include <gtest/gtest.h>

namespace deruzev {
namespace {

const std::string fsi = "\u2068";
const std::string pdi = "\u2069";

TEST(DiskMapTexts, PathsShortenTheHomeAtAFolderBoundaryInsideIsolates) {
    struct Case {
        const char* path;
        std::string shown;
    };
    const Case cases[] = {
        {"/home/alice/Projects/a", "~/Projects/a"},
        {"/home/alice", "~"},
        {"/home/alicia/x", "/home/alicia/x"},
        {"/srv/data", "/srv/data"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiskMapTexts::displayPath(c.path, "/home/alice"), fsi + c.shown + pdi) << c.path;
    }
}

TEST(DiskMapTexts, PercentagesKeepOneDigitOnlyBelowTenPercent) {
    struct Case {
        double fraction;
        const char* locale;
        const char* text;
    };
    const Case cases[] = {
        {0.045, "en_US", "4.5%"}, {0.04, "en_US", "4%"},  {0.0999, "en_US", "10%"}, {0.1, "en_US", "10%"},
        {0.374, "en_US", "37%"},  {1.0, "en_US", "100%"}, {0.045, "tr_TR", "%4,5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiskMapTexts::percent(c.fraction, c.locale), std::optional<std::string>(c.text))
            << c.fraction << " " << c.locale;
    }
    EXPECT_EQ(DiskMapTexts::percent(std::numeric_limits<double>::quiet_NaN(), "en_US"), std::nullopt);
}

TEST(DiskMapTexts, CountsAreGroupedTheLocalesWay) {
    EXPECT_EQ(DiskMapTexts::count(1234567, "en_US"), "1,234,567");
    EXPECT_EQ(DiskMapTexts::count(1234567, "tr_TR"), "1.234.567");
    EXPECT_EQ(DiskMapTexts::count(0, "en_US"), "0");
}

} // namespace
} // namespace deruzev
