// The overview's meters and capacity bars settle to a new figure on the
// injected clock instead of jumping, and stop asking for frames once there.
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/FrameFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Overview/DiskShelf.h"
#include "Interface/Overview/FindingsTable.h"
#include "Interface/Overview/ModuleCards.h"
#include "Interface/Overview/SettlingValues.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/VolumeSession.h"

#include <gtest/gtest.h>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::RiskTier;
using Milliseconds = std::chrono::milliseconds;

namespace {

const Milliseconds settleTime{Brand::settle().durationMilliseconds};

CleanupItem grouped(std::string id, std::string group, std::int64_t size) {
    auto made = item(std::move(id), RiskTier::on, size);
    made.groupID = std::move(group);
    return made;
}

CleanerStore::Module row(std::string id, std::vector<CleanupItem> items) {
    auto made = moduleRow(std::move(id));
    made.items = std::move(items);
    return made;
}

// Where the settle curve stands halfway through.
double settleHalfway(double from, double to) {
    return from + (to - from) * Brand::settle().curve.valueForProgress(0.5);
}

} // namespace

TEST(SettlingValues, AFirstValueShowsAtOnceAChangeFollowsTheCurveAndARetargetStartsWhereItStands) {
    FakeTimers timers;
    int frames = 0;
    SettlingValues values(timers, [&] { ++frames; });
    values.setTarget("a", 0.25);
    EXPECT_DOUBLE_EQ(values.value("a"), 0.25);
    EXPECT_FALSE(values.isMoving());
    EXPECT_EQ(timers.pendingCount(), 0u);
    EXPECT_DOUBLE_EQ(values.value("never set"), 0);

    // The same value again moves nothing.
    values.setTarget("a", 0.25);
    EXPECT_EQ(timers.pendingCount(), 0u);

    values.setTarget("a", 1);
    EXPECT_DOUBLE_EQ(values.value("a"), 0.25);
    EXPECT_TRUE(values.isMoving());
    timers.advanceTo(settleTime / 2);
    EXPECT_NEAR(values.value("a"), settleHalfway(0.25, 1), 1e-9);
    EXPECT_GT(frames, 0);

    // Turned back halfway: from where it is shown, never a jump.
    const double shown = values.value("a");
    values.setTarget("a", 0);
    EXPECT_DOUBLE_EQ(values.value("a"), shown);
    timers.advanceTo(settleTime / 2 + settleTime);
    EXPECT_DOUBLE_EQ(values.value("a"), 0);
    EXPECT_FALSE(values.isMoving());
    // At most one more frame draws the end; then none are asked for.
    timers.advanceTo(settleTime * 3);
    EXPECT_EQ(timers.pendingCount(), 0u);
    const int settledFrames = frames;
    timers.advanceTo(settleTime * 5);
    EXPECT_EQ(frames, settledFrames);

    // A key no longer listed is forgotten: it shows at once when it comes back.
    values.keepOnly({});
    values.setTarget("a", 0.5);
    EXPECT_DOUBLE_EQ(values.value("a"), 0.5);
}

TEST(SettlingValues, TheShownValueStaysMonotonicOnTheWay) {
    FakeTimers timers;
    SettlingValues values(timers, [] {});
    values.setTarget("a", 0);
    values.setTarget("a", 1);
    double last = 0;
    for (int step = 1; step <= 40; ++step) {
        timers.advanceTo(settleTime * step / 40);
        const double now = values.value("a");
        EXPECT_GE(now, last) << step;
        EXPECT_LE(now, 1.0);
        last = now;
    }
    EXPECT_DOUBLE_EQ(last, 1);
}

TEST(OverviewSettle, ModuleCardMetersMoveToTheNewFractions) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting({row("cache", {grouped("c", "cache.group.simulator", 600)}),
                                               row("docker", {grouped("d", "cache.group.xcode", 300)})});
    ModuleCards cards(fixture.store, fixture.windowState, fixture.timers);
    cards.resize(1400, cards.heightForWidth(1400));
    ASSERT_EQ(cards.cards().size(), 2u);
    EXPECT_DOUBLE_EQ(cards.shownFraction(1), 0.5);
    EXPECT_FALSE(cards.areMetersSettling());

    // Docker shrinks to a sixth of the largest.
    fixture.store.scan().setModulesForTesting({row("cache", {grouped("c", "cache.group.simulator", 600)}),
                                               row("docker", {grouped("d", "cache.group.xcode", 100)})});
    ASSERT_EQ(cards.cards()[1].moduleID, "docker");
    EXPECT_DOUBLE_EQ(cards.cards()[1].fraction, 100.0 / 600);
    EXPECT_DOUBLE_EQ(cards.shownFraction(1), 0.5);
    EXPECT_TRUE(cards.areMetersSettling());
    fixture.timers.advanceTo(settleTime / 2);
    EXPECT_NEAR(cards.shownFraction(1), settleHalfway(0.5, 100.0 / 600), 1e-9);
    EXPECT_DOUBLE_EQ(cards.shownFraction(0), 1) << "an unchanged meter stays";
    fixture.timers.advanceTo(settleTime * 2);
    EXPECT_DOUBLE_EQ(cards.shownFraction(1), 100.0 / 600);
    EXPECT_FALSE(cards.areMetersSettling());
    EXPECT_EQ(fixture.timers.pendingCount(), 0u);
}

TEST(OverviewSettle, FindingsMetersMoveToTheNewFractions) {
    FrameFixture fixture;
    fixture.store.scan().setModulesForTesting(
        {row("cache", {grouped("a", "cache.group.simulator", 400), grouped("b", "cache.group.xcode", 100)})});
    FindingsTable table(fixture.store, fixture.windowState, fixture.timers);
    ASSERT_EQ(table.rows()->rows().size(), 2u);
    EXPECT_DOUBLE_EQ(table.rows()->shownFraction(1), 0.25);

    fixture.store.scan().setModulesForTesting(
        {row("cache", {grouped("a", "cache.group.simulator", 400), grouped("b", "cache.group.xcode", 300)})});
    EXPECT_DOUBLE_EQ(table.rows()->shownFraction(1), 0.25);
    fixture.timers.advanceTo(settleTime / 2);
    EXPECT_NEAR(table.rows()->shownFraction(1), settleHalfway(0.25, 0.75), 1e-9);
    fixture.timers.advanceTo(settleTime * 2);
    EXPECT_DOUBLE_EQ(table.rows()->shownFraction(1), 0.75);
    EXPECT_FALSE(table.rows()->areMetersSettling());
}

TEST(OverviewSettle, ShelfBarsMoveToTheNewShares) {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults{folder / "settings"};
    auto parts = quietParts({});
    const auto reading = [](std::string path, bool boot) {
        duruzivoza::VolumeReading made;
        made.url = std::move(path);
        made.name = "Volume";
        made.totalBytes = 1000;
        made.availableBytes = 500;
        made.isInternal = true;
        made.isBoot = boot;
        return made;
    };
    const std::vector<duruzivoza::VolumeReading> volumes = {reading("/", true), reading("/data", false)};
    parts.volumeReadings = [volumes] { return volumes; };
    CleanerStore store(std::move(parts));
    store.open(false);
    ASSERT_TRUE(runUntil([&] { return store.volume().volumes().size() == 2u; }));
    FakeTimers timers;
    DiskShelf shelf(store, timers);
    ASSERT_EQ(shelf.rows().size(), 2u);
    const auto before = shelf.rows()[0].shares;
    EXPECT_EQ(shelf.shownShares(0), before);

    // Findings on the boot volume: its reclaimable part grows to its new share.
    store.scan().setModulesForTesting({row("cache", {grouped("a", "cache.group.simulator", 200)})});
    const auto after = shelf.rows()[0].shares;
    ASSERT_GT(after.reclaimable, before.reclaimable);
    EXPECT_EQ(shelf.shownShares(0), before);
    EXPECT_TRUE(shelf.areBarsSettling());
    timers.advanceTo(settleTime / 2);
    EXPECT_NEAR(shelf.shownShares(0).reclaimable, settleHalfway(before.reclaimable, after.reclaimable), 1e-9);
    EXPECT_DOUBLE_EQ(shelf.shownShares(0).used, after.used);
    timers.advanceTo(settleTime * 2);
    EXPECT_EQ(shelf.shownShares(0), after);
    EXPECT_FALSE(shelf.areBarsSettling());
    EXPECT_EQ(timers.pendingCount(), 0u);
}
