/*
 * Checks the figures that HeroStat derives from a scan status and four byte totals. Each test
 * passes both to HeroStat::figures and reads the result by position: selected, unselected,
 * unavailable, other volumes. Labels and help, the stated flags and the value texts are tested
 * apart, with no state shared between tests.
 */
#include "Store/Overview/HeroStat.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

using namespace deruzev;
using duruzivoza::EstimateTotal;
using duruzivoza::L;
using HeroKind = HeroStat::Kind;

namespace {

// Builds exact totals, with the flag of each estimate false. A test that needs a lower bound has
// to set that flag to true itself.
HeroStat::Totals totals(std::int64_t selected, std::int64_t unselected, std::int64_t unavailable,
                        std::int64_t otherVolumes) {
    return {EstimateTotal{selected, false}, EstimateTotal{unselected, false}, EstimateTotal{unavailable, false},
            EstimateTotal{otherVolumes, false}};
}

// Keeps the order of the figures, so one vector comparison covers a whole case and also fails when
// a figure is missing or extra.
std::vector<bool> stated(const std::vector<HeroStat>& figures) {
    std::vector<bool> flags;
    for (const auto& figure : figures) {
        flags.push_back(figure.isStated);
    }
    return flags;
}

} // namespace

TEST(HeroStat, AlwaysFourInKindOrderWithTheirLabelsAndHelp) {
    for (auto status : {ScanStatus::neverScanned, ScanStatus::scanning, ScanStatus::done, ScanStatus::stopped}) {
        const auto figures = HeroStat::figures(status, totals(5, 0, 7, 0));
        // Has to stop the test here, since the indexing below would run past the end of a shorter
        // vector.
        ASSERT_EQ(figures.size(), 4u);
        for (std::size_t index = 0; index < 4; ++index) {
            EXPECT_EQ(figures[index].id, HeroStat::allKinds()[index]);
        }
        EXPECT_EQ(figures[0].label, L("ui.safe_to_delete"));
        EXPECT_EQ(figures[1].label, L("ui.left_to_you"));
        EXPECT_EQ(figures[2].label, L("ui.unavailable_here"));
        EXPECT_EQ(figures[3].label, L("ui.other_volumes"));
        EXPECT_FALSE(figures[0].help);
        EXPECT_FALSE(figures[1].help);
        EXPECT_EQ(figures[2].help, L("ui.unavailable_here.detail"));
        EXPECT_EQ(figures[3].help, L("ui.other_volumes.detail"));
    }
}

TEST(HeroStat, WhichFiguresAreStated) {
    struct Case {
        const char* name;
        ScanStatus status;
        HeroStat::Totals totals;
        std::vector<bool> stated;
    };
    // Before a scan nothing is stated, whatever the totals. While scanning, a figure needs more
    // than zero bytes: 1, 0, 0, 0 states just the first. Once done or stopped, the first two are
    // stated even at zero, but the last two still need bytes. A lower bound of zero counts as
    // zero.
    const std::vector<Case> cases{
        {"never scanned with totals", ScanStatus::neverScanned, totals(10, 20, 30, 40), {false, false, false, false}},
        {"scanning at zero", ScanStatus::scanning, totals(0, 0, 0, 0), {false, false, false, false}},
        {"scanning, one selected byte", ScanStatus::scanning, totals(1, 0, 0, 0), {true, false, false, false}},
        {"scanning, all above zero", ScanStatus::scanning, totals(1, 2, 3, 4), {true, true, true, true}},
        {"done with zeros", ScanStatus::done, totals(0, 0, 0, 0), {true, true, false, false}},
        {"stopped with zeros", ScanStatus::stopped, totals(0, 0, 0, 0), {true, true, false, false}},
        {"done, elsewhere above zero", ScanStatus::done, totals(0, 0, 1, 1), {true, true, true, true}},
        {"scanning, lower bound of zero",
         ScanStatus::scanning,
         {EstimateTotal{0, true}, EstimateTotal{0, true}, EstimateTotal{0, true}, EstimateTotal{0, true}},
         {false, false, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stated(HeroStat::figures(c.status, c.totals)), c.stated) << c.name;
    }
}

TEST(HeroStat, ValuesAreEstimateTextsWithZeroInDigits) {
    const auto done = HeroStat::figures(ScanStatus::done, totals(0, 1'500'000'000, 0, 0));
    EXPECT_EQ(done[0].value, duruzivoza::ByteCountText::file(0, duruzivoza::ByteCountText::Zero::digits));
    EXPECT_EQ(done[1].value, duruzivoza::ByteCountText::file(1'500'000'000));

    HeroStat::Totals lowerBound = totals(0, 0, 0, 0);
    // At 2'000 bytes the figure is stated during the scan, and the true flag wraps its text in
    // "ui.at_least".
    lowerBound.selected = EstimateTotal{2'000, true};
    const auto scanning = HeroStat::figures(ScanStatus::scanning, lowerBound);
    EXPECT_TRUE(scanning[0].isStated);
    EXPECT_EQ(scanning[0].value, L("ui.at_least", duruzivoza::ByteCountText::file(2'000)));
}
