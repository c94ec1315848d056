/*
 * Checks the figures drawn for one volume: its used and reclaimable shares worked out from raw
 * byte counts, the widths and offset of those shares in a bar, and the line of facts about the
 * volume. The functions are called without an object and get their whole input as arguments, so
 * the tests share no state and need no order.
 */
#include "Store/Overview/ShelfFigures.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <limits>

using namespace deruzev;
using duruzivoza::EstimateTotal;
using duruzivoza::L;
using duruzivoza::VolumeReading;

namespace {

// Flags such as isInternal keep their defaults here; a test that depends on one sets it itself.
VolumeReading volume(std::int64_t total, std::int64_t available) {
    VolumeReading reading;
    reading.url = "/mnt/data";
    reading.name = "Data";
    reading.totalBytes = total;
    reading.availableBytes = available;
    return reading;
}

} // namespace

TEST(ShelfFigures, Shares) {
    struct Case {
        const char* name;
        VolumeReading volume;
        std::int64_t reclaimable;
        ShelfFigures::Shares expected;
    };
    // Used is total less available: volume(1000, 800) leaves 200 used, so 900 reclaimable is cut
    // to 200 and both shares are 0.2. In the last row the difference does not fit in 64 signed
    // bits, and the used share must still be 1.
    const std::vector<Case> cases{
        {"half used, a tenth reclaimable", volume(1000, 500), 100, {0.5, 0.1}},
        {"reclaim above used is clamped there", volume(1000, 800), 900, {0.2, 0.2}},
        {"reclaim above capacity", volume(1000, 0), 5000, {1, 1}},
        {"free above capacity uses nothing", volume(1000, 1500), 10, {0, 0}},
        {"no capacity", volume(0, 0), 10, {0, 0}},
        {"negative capacity", volume(-5, 0), 10, {0, 0}},
        {"extreme counts do not wrap",
         volume(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()),
         0,
         {1, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShelfFigures::shares(c.volume, EstimateTotal{c.reclaimable, false}), c.expected) << c.name;
    }
}

TEST(ShelfFigures, VisibleWidthsAndTheReclaimableOffset) {
    // A tiny share still shows as a 6-point capsule; never longer than the bar.
    EXPECT_DOUBLE_EQ(ShelfFigures::visibleWidth(0.001, 500), 6);
    // Half of 4 is 2, which the minimum would raise to 6; the bar's own width wins.
    EXPECT_DOUBLE_EQ(ShelfFigures::visibleWidth(0.5, 4), 4) << "a bar narrower than 6 points";
    // The minimum is for shares above zero: nothing used draws nothing.
    EXPECT_DOUBLE_EQ(ShelfFigures::visibleWidth(0, 500), 0);
    EXPECT_DOUBLE_EQ(ShelfFigures::visibleWidth(0.3, 0), 0);
    EXPECT_DOUBLE_EQ(ShelfFigures::visibleWidth(0.5, 500), 250);

    // 0.5 of 500 is 250 and 0.1 is 50, so the reclaimable part starts at 250 - 50 = 200.
    EXPECT_DOUBLE_EQ(ShelfFigures::reclaimableOffset(0.5, 0.1, 500), 200) << "ends where the used part ends";
    EXPECT_DOUBLE_EQ(ShelfFigures::reclaimableOffset(0.4, 0.4, 500), 0) << "clamped reclaim covers used exactly";
    EXPECT_DOUBLE_EQ(ShelfFigures::reclaimableOffset(0.5, 0, 500), 250) << "no reclaim: the used width";
    EXPECT_DOUBLE_EQ(ShelfFigures::reclaimableOffset(0, 0, 500), 0);
    // Raw widths of 0.5 and 0.25 are both raised to 6, and the offset is the difference of the
    // drawn widths: 6 - 6 = 0.
    EXPECT_DOUBLE_EQ(ShelfFigures::reclaimableOffset(0.001, 0.0005, 500), 0) << "both at the shortest capsule";
}

TEST(ShelfFigures, FactsInTheirOrder) {
    auto boot = volume(1000, 500);
    boot.isInternal = true;
    boot.isBoot = true;
    boot.isReadOnly = true;
    const std::string dot = " \u00B7 ";
    // The true in the estimate turns the size into the "at least" wording.
    EXPECT_EQ(ShelfFigures::facts(boot, EstimateTotal{2'000, true}),
              L("ui.volume.internal") + dot + L("ui.volume.boot") + dot + L("ui.volume.read_only") + dot +
                  L("ui.volume.cleanable", L("ui.at_least", duruzivoza::ByteCountText::file(2'000))));

    auto external = volume(1000, 500);
    external.isInternal = false;
    // With zero bytes to reclaim the cleanable fact is left out, even though the estimate's flag
    // is set.
    EXPECT_EQ(ShelfFigures::facts(external, EstimateTotal{0, true}), L("ui.volume.external"));
}
