// The first complete cleanup below the user interface against a private, real
// container engine: the application's composition with the registry's
// container cleaner, the store's flow, the real removal runner and log.
#include "DeruzevApp/Support/ContainerModuleApp.h"
#include "DeruzevApp/Support/ScopedVariable.h"
#include "Modules/Docker/RealEngine.h"
#include "Removal/RemovalLog.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::RiskTier;

TEST(StoreRealEngine, AnUnusedImageIsUnlockedPlannedConfirmedRemovedAndCounted) {
    if (auto reason = duruzivoza::test::RealEngine::whyUnavailable()) {
        GTEST_SKIP() << "no private container engine: " << *reason;
    }
    duruzivoza::test::RealEngine engine;
    const auto image = engine.createImage("deruzev-unused", "1", {{"marker", "unused"}});
    const auto itemID = "docker.image." + duruzivoza::PathIdentity::slug(image);

    duruzivoza::test::TemporaryFolder folder;
    ScopedVariable host("DOCKER_HOST", engine.dockerHost());
    auto log = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                        duruzivoza::systemClock());
    auto objects = composeWithContainerModule(folder, log);
    auto& store = *objects.store;

    ASSERT_TRUE(scanToEnd(store));
    ASSERT_TRUE(containerModule(store));
    ASSERT_EQ(containerModule(store)->state, ModuleState::ready());
    const auto found = containerItem(store, itemID);
    ASSERT_TRUE(found) << itemID;
    EXPECT_EQ(found->risk, RiskTier::locked);
    EXPECT_FALSE(store.selection().selectedItemIDs().contains(itemID));
    EXPECT_FALSE(store.selection().canSelect(*found));
    store.selection().unlock(*found);
    store.selection().toggle(*found);
    ASSERT_TRUE(store.selection().selectedItemIDs().contains(itemID));

    store.cleanup().planCleanup(std::vector<CleanerStore::Module>{*containerModule(store)});
    const auto* review = std::get_if<CleanupPhase::Review>(&store.cleanup().cleanupPhase().value);
    ASSERT_TRUE(review);
    ASSERT_EQ(review->plan.executable().size(), 1u);
    EXPECT_TRUE(review->plan.requiresTypedConfirmation());

    bool refused = false;
    store.cleanup().confirmCleanup("keep", [&] { refused = true; });
    EXPECT_TRUE(refused);
    ASSERT_TRUE(std::holds_alternative<CleanupPhase::Review>(store.cleanup().cleanupPhase().value));

    bool done = false;
    store.cleanup().confirmCleanup(duruzivoza::L("plan.confirm_word"), [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, std::chrono::seconds(60)));
    const auto& result = std::get<CleanupPhase::Finished>(store.cleanup().cleanupPhase().value).result;
    EXPECT_EQ(result.removedCount(), 1);
    EXPECT_EQ(result.failedCount(), 0);

    for (const auto& listed : engine.requestJSON("GET", "/images/json?all=1")) {
        EXPECT_NE(listed.value("Id", ""), image);
    }
    const auto days = log->history(duruzivoza::RemovalLog::allDays);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].records.size(), 1u);

    // The docker row is read again without the image; the totals count it.
    ASSERT_TRUE(runUntil(
        [&] {
            return store.scan().remeasuringModuleIDs().empty() && store.scan().queuedModuleIDs().empty() &&
                   containerModule(store)->state == ModuleState::ready() && !containerItem(store, itemID);
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(store.cleanup().removalTotals().itemCount, 1);
}

// A compose project's "down -v" and "up" between the review and the run: the
// volume of the planned name is another one, with new data, and stays; a
// volume left as scanned in the same plan goes.
TEST(StoreRealEngine, BelongsToItAVolumeMadeAgainAfterTheReviewStays) {
    if (auto reason = duruzivoza::test::RealEngine::whyUnavailable()) {
        GTEST_SKIP() << "no private container engine: " << *reason;
    }
    duruzivoza::test::RealEngine engine;
    engine.createVolume("deruzev-made-again");
    engine.writeIntoVolume("deruzev-made-again", "old.bin", std::string(200'000, 'o'));
    engine.createVolume("deruzev-as-scanned");
    engine.writeIntoVolume("deruzev-as-scanned", "old.bin", std::string(100'000, 's'));

    duruzivoza::test::TemporaryFolder folder;
    ScopedVariable host("DOCKER_HOST", engine.dockerHost());
    auto log = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                        duruzivoza::systemClock());
    auto objects = composeWithContainerModule(folder, log);
    auto& store = *objects.store;

    ASSERT_TRUE(scanToEnd(store));
    ASSERT_TRUE(containerModule(store));
    for (const auto* id : {"docker.volume.deruzev-made-again", "docker.volume.deruzev-as-scanned"}) {
        const auto found = containerItem(store, id);
        ASSERT_TRUE(found) << id;
        store.selection().unlock(*found);
        store.selection().toggle(*found);
    }
    store.cleanup().planCleanup(std::vector<CleanerStore::Module>{*containerModule(store)});
    const auto* review = std::get_if<CleanupPhase::Review>(&store.cleanup().cleanupPhase().value);
    ASSERT_TRUE(review);
    ASSERT_EQ(review->plan.executable().size(), 2u);

    ASSERT_EQ(engine.request("DELETE", "/volumes/deruzev-made-again").status, 204);
    engine.createVolume("deruzev-made-again");
    engine.writeIntoVolume("deruzev-made-again", "new.bin", std::string(80'000, 'n'));

    bool done = false;
    store.cleanup().confirmCleanup(duruzivoza::L("plan.confirm_word"), [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, std::chrono::seconds(60)));
    const auto& result = std::get<CleanupPhase::Finished>(store.cleanup().cleanupPhase().value).result;
    ASSERT_EQ(result.items.size(), 2u);
    for (const auto& item : result.items) {
        SCOPED_TRACE(item.itemID);
        ASSERT_EQ(item.attempts.size(), 1u);
        if (item.itemID == "docker.volume.deruzev-made-again") {
            EXPECT_EQ(item.attempts[0].outcome,
                      duruzivoza::RemovalOutcome::skipped(duruzivoza::L("docker.error.not_the_scanned_volume")));
        } else {
            EXPECT_EQ(item.attempts[0].outcome.kind(), duruzivoza::RemovalOutcome::Kind::removed)
                << item.attempts[0].outcome.reason();
        }
    }
    EXPECT_EQ(engine.request("GET", "/volumes/deruzev-made-again").status, 200) << "the new volume stays";
    EXPECT_EQ(engine.request("GET", "/volumes/deruzev-as-scanned").status, 404);
    const auto days = log->history(duruzivoza::RemovalLog::allDays);
    ASSERT_EQ(days.size(), 1u);
    ASSERT_EQ(days[0].records.size(), 1u) << "only the volume that went is recorded";
    EXPECT_EQ(days[0].records[0].path, "deruzev-as-scanned");
}
